// The trace embedded in the page (src/view/page_data.h): a head, and the
// strings, texts and co-trees in parts of a few megabytes, each read on its
// own so that no string comes near the browser's limit. The co-trees are
// kept column by column; each co-tree is a small object whose members read
// its row, so a member the recorder adds is read without a change here.
const DECODE = {
  number: (values) => {
    // Differences from the value before, within the part.
    let last = 0;
    for (let i = 0; i < values.length; i++) values[i] = last += values[i];
    return values;
  },
  flag: (values) => values,
  text: (values) => values,
  goals: (values) => values,
  json: (values) => values,
};

function member(kind, column, strings, texts) {
  switch (kind) {
    case "flag":
      return function () { return column[this.id] === 1; };
    case "text":
      return function () { return texts[column[this.id]]; };
    case "goals":
      return function () { return column[this.id].map((g) => strings[g]).join("/n"); };
    case "json":
      return function () { return JSON.parse(column[this.id]); };
    default:
      return function () { return column[this.id]; };
  }
}

export function readTrace(doc = document) {
  const trace = JSON.parse(doc.getElementById("trace").textContent);
  const strings = [];
  const texts = [];
  const columns = trace.columns.map(() => []);
  for (const part of doc.querySelectorAll("script.trace-part")) {
    const data = JSON.parse(part.textContent);
    const kind = part.dataset.part;
    if (kind === "strings" || kind === "texts") {
      const into = kind === "strings" ? strings : texts;
      for (const s of data) into.push(s);
      continue;
    }
    trace.columns.forEach(([name, k], i) => {
      const values = DECODE[k](data[name]);
      const into = columns[i];
      for (let j = 0; j < values.length; j++) into.push(values[j]);
    });
  }
  class CoTree {
    constructor(id) {
      this.id = id;
    }
  }
  trace.columns.forEach(([name, kind], i) => {
    if (name !== "id") Object.defineProperty(CoTree.prototype, name, { get: member(kind, columns[i], strings, texts) });
  });
  const cotrees = new Array(trace.cotreeCount);
  for (let i = 0; i < cotrees.length; i++) cotrees[i] = new CoTree(i);
  trace.strings = strings;
  trace.cotrees = cotrees;
  return trace;
}
