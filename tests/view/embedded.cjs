// The trace a recorded page embeds, read by the page's own reader
// (src/view/page/trace_data.js) from the page's text, and given back in the
// form of -format json, so a test can compare the two whole.
"use strict";
const path = require("path");
const { pathToFileURL } = require("url");

// Just enough of a document for the reader: the script elements by id and
// by class.
function scripts(html) {
  const all = [...html.matchAll(/<script type="application\/json"([^>]*)>([^]*?)<\/script>/g)].map((m) => {
    const part = /data-part="([^"]*)"/.exec(m[1]);
    const id = /id="([^"]*)"/.exec(m[1]);
    return { id: id && id[1], textContent: m[2], dataset: { part: part && part[1] } };
  });
  return {
    getElementById: (id) => all.find((s) => s.id === id),
    querySelectorAll: () => all.filter((s) => s.dataset.part),
  };
}

async function embeddedTrace(html, src) {
  const { readTrace } = await import(pathToFileURL(path.join(src, "src/view/page/trace_data.js")).href);
  const t = readTrace(scripts(html));
  const names = t.columns.map(([name]) => name);
  const out = { ...t, format: "zelko-view trace" };
  for (const k of ["cotreeCount", "columns", "queryStrings"]) delete out[k];
  out.strings = t.strings.slice(0, t.strings.length - t.queryStrings);
  out.cotrees = t.cotrees.map((c) => Object.fromEntries(names.map((n) => [n, c[n]])));
  return out;
}

module.exports = { embeddedTrace };
