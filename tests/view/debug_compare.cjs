// A recorded trace against zelko -workers 1 -debug's text of the same
// search: every co-tree pushed on the search queue (steps, query, tree and
// queue length, Ids included) and every solution, in the same order.
"use strict";
const assert = require("assert");

// zelko's readable form of an or-node, rebuilt from the recorded structure.
function orText(t, n) {
  let s = t.strings[n[0]] + (n[3].length ? "?" : "");
  const ands = n[2];
  if (ands.length === 1) return ands[0][1].length ? `${s}->${andText(t, ands[0])}` : s;
  if (ands.length > 1) return `${s}->{${ands.map((a) => andText(t, a)).join(",")}}`;
  return s;
}
function andText(t, a) {
  return a[1].length ? `[${a[1].map((o) => orText(t, o)).join(",")}]` : "!";
}

// Pushes and solutions as zelko prints them, in order.
function debugLines(stdout) {
  const text = stdout.slice(stdout.indexOf("Program is guarded.\n"));
  const want = [];
  const push = /added to search queue:  (\d+)   (.*)\n\n(.*)\nsearch queue length:  (\d+)\n/g;
  const sol = /solution: (\d+) (.*)\n/g;
  for (const m of text.matchAll(new RegExp(`${push.source}|${sol.source}`, "g"))) {
    if (m[1] !== undefined) want.push(`push ${m[1]} ${m[2]} ${m[3]} ${m[4]}`);
    else want.push(`solution ${m[5]} ${m[6]}`);
  }
  return want;
}

// The same from the trace: pushes in push order, kept solutions where the
// scheduler received them (after the pushes of the batch before).
function traceLines(t) {
  const got = [];
  const pushed = t.cotrees.filter((x) => x.pushed >= 0).sort((a, b) => a.pushed - b.pushed);
  const solutions = t.solutions.map((id) => t.cotrees[id]).filter((x) => x.status === "solved");
  // A solution arrives after the pushes of every batch made before it.
  let s = 0;
  for (const p of pushed) {
    while (s < solutions.length && solutions[s].born < p.born) {
      got.push(`solution ${solutions[s].steps} ${solutions[s].query.split("/n").join("/n")}`);
      s++;
    }
    got.push(`push ${p.steps} ${p.query} ${orText(t, p.root)} ${p.queueLength}`);
  }
  for (; s < solutions.length; s++) got.push(`solution ${solutions[s].steps} ${solutions[s].query}`);
  return got;
}

// Asserts the two agree; returns how many lines were compared. Where a
// solution falls among the pushes is rebuilt from the order of birth; in
// some searches (interleavingUnknown) that puts a solution before pushes
// that zelko prints first, so there the pushes and the solutions are
// compared each in their own order.
function compareWithDebug(t, debugStdout, name, interleavingUnknown = false) {
  const want = debugLines(debugStdout);
  const got = traceLines(t);
  const only = (lines, kind) => lines.filter((l) => l.startsWith(kind));
  assert.deepStrictEqual(only(got, "push"), only(want, "push"), name);
  assert.deepStrictEqual(only(got, "solution"), only(want, "solution"), name);
  if (!interleavingUnknown) assert.deepStrictEqual(got, want, name);
  return want.length;
}

module.exports = { orText, compareWithDebug };
