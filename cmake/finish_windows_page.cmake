# Finishes a manual page that mandoc rendered as HTML for the Windows
# package: leaves out the roff comments that mandoc keeps at the top, and
# adds a small style sheet to mandoc's own, so that headings and the terms
# of lists read as text rather than as links. Run with -DPAGE=<file>.
file(READ ${PAGE} html)
string(REGEX REPLACE "<!--[^>]*-->\n" "" html "${html}")
set(style [[
    body { font-family: system-ui, sans-serif; line-height: 1.45; max-width: 52rem; margin: 1rem auto; padding: 0 1rem; }
    h1.Sh { font-size: 1.15rem; margin: 1.5rem 0 0.5rem; }
    h2.Ss { font-size: 1rem; }
    a.permalink { color: inherit; text-decoration: none; }
    pre, code { font-family: Consolas, "Cascadia Mono", monospace; }
    pre { background: #f3f3f3; padding: 0.4rem 0.6rem; }
    table.head, table.foot { color: #555; }
  </style>]])
string(REPLACE "  </style>" "${style}" html "${html}")
file(WRITE ${PAGE} "${html}")
