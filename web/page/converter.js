// The ROM converter: plovan run on the chosen executable with the size and
// the ticked switches, its messages and exit status, and the file it wrote.
import { byId, count, textDecoder } from './formats.js';
import { files } from './files.js';
import { workers } from './workers.js';
import { protocol } from './protocol.js';
export const converter = (() => {
  const exeInput = byId('exe-file');
  const romSize = byId('rom-size');
  const switches = ['a', 't', 's', 'c', 'h'].map((letter) => byId(`switch-${letter}`));
  const convertButton = byId('convert');
  const commandLine = byId('command-line');
  const messages = byId('messages');
  const exitStatus = byId('exit-status');
  const downloadOutput = byId('download-output');
  let worker = null;
  let converting = false;
  let output = null;

  const quoted = (word) => (/^[\w./:+-]+$/.test(word) ? word : `'${word.replace(/'/g, "'\\''")}'`);

  // The results of a run hold only for the inputs it had: any change of an
  // input withdraws them, and ends a run that has not finished.
  function withdrawResults() {
    if (converting) {
      worker.terminate();
      worker = null;
      converting = false;
    }
    output = null;
    downloadOutput.hidden = true;
    messages.textContent = '';
    exitStatus.textContent = '';
    commandLine.textContent = '';
  }

  // The chooser forgets the file when it opens, so that the same file chosen
  // again is read again; until one is chosen there is nothing to convert,
  // also when the chooser is closed without a choice.
  const fileChosen = () => { convertButton.disabled = exeInput.files.length === 0; };
  exeInput.addEventListener('click', () => {
    exeInput.value = '';
    fileChosen();
    withdrawResults();
  });
  exeInput.addEventListener('cancel', fileChosen);
  files.keepOnCancel(exeInput, fileChosen);
  exeInput.addEventListener('change', () => {
    fileChosen();
    withdrawResults();
  });
  romSize.addEventListener('input', withdrawResults);
  for (const box of switches) box.addEventListener('change', withdrawResults);
  files.acceptDrops(byId('converter'), exeInput);

  function show(result, file) {
    converting = false;
    protocol.dispatch(result, {
      failed: (message) => { exitStatus.textContent = `The run failed: ${message.reason}`; },
      unreadable: () => { exitStatus.textContent = files.unreadable(file.name); },
      converted(message) {
        messages.textContent = textDecoder.decode(message.stdout);
        exitStatus.textContent = `Exit status ${message.status}`;
        if (message.outputs.length === 0) return;
        output = message.outputs[0];
        downloadOutput.hidden = false;
        downloadOutput.title = `${output.name}, ${count(output.bytes.length)} bytes`;
        downloadOutput.setAttribute('aria-description', downloadOutput.title);
      },
    });
  }

  byId('convert-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const file = exeInput.files[0];
    if (!file) {
      fileChosen();
      exitStatus.textContent = 'Choose an executable first';
      return;
    }
    // plovan opens NAME.EXE with NAME upper-cased (a to z only), so the
    // file is stored under that name and NAME is given as the user chose it.
    const base = file.name.replace(/\.exe$/i, '');
    const stored = `${base.replace(/[a-z]/g, (c) => c.toUpperCase())}.EXE`;
    const args = [base];
    if (romSize.value !== '') args.push(romSize.value);
    for (const box of switches) if (box.checked) args.push(box.value);

    withdrawResults();
    if (!worker) worker = workers.toolWorker();
    converting = true;
    exitStatus.textContent = 'Converting…';
    commandLine.textContent = ['plovan', ...args].map(quoted).join(' ');
    worker.onmessage = (reply) => show(reply.data, file);
    worker.postMessage(protocol.convert({ file, stored, args }));
  });

  downloadOutput.addEventListener('click', () => {
    if (output) files.save('output', [output.bytes], output.name);
  });

  return {};
})();
