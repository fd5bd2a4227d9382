// Files out of the page (downloads) and into it (drops on a section).
export const files = (() => {
  // The previous download's data is let go when the next one of its kind
  // starts.
  const downloadUrls = {};
  function save(kind, parts, filename) {
    if (downloadUrls[kind]) URL.revokeObjectURL(downloadUrls[kind]);
    const url = URL.createObjectURL(new Blob(parts, { type: 'application/octet-stream' }));
    downloadUrls[kind] = url;
    const link = document.createElement('a');
    link.href = url;
    link.download = filename;
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
  }

  // Dropping a file on `section` does what choosing it in `input` does.
  function acceptDrops(section, input) {
    const carriesFiles = (event) => event.dataTransfer && Array.from(event.dataTransfer.types).includes('Files');
    section.addEventListener('dragover', (event) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      section.classList.add('drop-target');
    });
    section.addEventListener('dragleave', (event) => {
      if (!section.contains(event.relatedTarget)) section.classList.remove('drop-target');
    });
    section.addEventListener('drop', (event) => {
      section.classList.remove('drop-target');
      if (!carriesFiles(event) || event.dataTransfer.files.length === 0) return;
      event.preventDefault();
      input.files = event.dataTransfer.files;
      input.dispatchEvent(new Event('change', { bubbles: true }));
    });
  }

  // A file input forgets its file when its chooser opens, so that the same
  // file chosen again is read again (the page's handlers empty it); a
  // chooser closed without a choice gives the file back, so that the field
  // still names the file in use. `restored` runs when it does.
  function keepOnCancel(input, restored = () => {}) {
    let kept = null;
    input.addEventListener('click', () => { kept = input.files.length > 0 ? input.files[0] : kept; }, { capture: true });
    input.addEventListener('change', () => { kept = input.files.length > 0 ? input.files[0] : null; });
    input.addEventListener('cancel', () => {
      if (!kept || input.files.length > 0) return;
      const chosen = new DataTransfer();
      chosen.items.add(kept);
      input.files = chosen.files;
      restored();
    });
  }

  const unreadable = (name) =>
    `${name} cannot be read: it was changed, moved or removed after it was chosen. Choose the file again.`;

  return { save, acceptDrops, keepOnCancel, unreadable };
})();
