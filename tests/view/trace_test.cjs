// node trace_test.cjs ZELKO ZELKO_VIEW SOURCE_DIR
// The recorded trace against zelko's own: for three examples, every co-tree
// zelko -workers 1 -debug pushes on its search queue (steps, query, tree and
// queue length, Ids included) and every solution it prints must be in the
// trace, in the same order; and every trace must fit its documented schema.
"use strict";
const { spawnSync } = require("child_process");
const fs = require("fs");
const path = require("path");
const assert = require("assert");

const [zelko, view, src] = process.argv.slice(2);
const schema = JSON.parse(fs.readFileSync(path.join(src, "docs/zelko-view-trace.schema.json"), "utf8"));

// The subset of JSON Schema the trace's schema uses.
function validate(value, s, at = "$") {
  if (s.$ref) s = s.$ref.split("/").slice(1).reduce((o, k) => o[k], schema);
  const fail = (why) => assert.fail(`${at}: ${why}: ${JSON.stringify(value).slice(0, 80)}`);
  if (s.enum && !s.enum.includes(value)) fail(`not one of ${s.enum}`);
  if (s.type === "object") {
    if (typeof value !== "object" || value === null || Array.isArray(value)) fail("not an object");
    for (const k of s.required || []) if (!(k in value)) fail(`no ${k}`);
    for (const [k, ps] of Object.entries(s.properties || {})) if (k in value) validate(value[k], ps, `${at}.${k}`);
  } else if (s.type === "array") {
    if (!Array.isArray(value)) fail("not an array");
    if (s.minItems !== undefined && value.length < s.minItems) fail("too short");
    if (s.maxItems !== undefined && value.length > s.maxItems) fail("too long");
    value.forEach((v, i) => {
      const item = s.prefixItems && i < s.prefixItems.length ? s.prefixItems[i] : s.items;
      if (item) validate(v, item, `${at}[${i}]`);
    });
  } else if (s.type === "integer") {
    if (!Number.isInteger(value)) fail("not an integer");
  } else if (s.type === "string" && typeof value !== "string") fail("not a string");
  else if (s.type === "boolean" && typeof value !== "boolean") fail("not a boolean");
  if (s.minimum !== undefined && value < s.minimum) fail(`below ${s.minimum}`);
}

const { compareWithDebug } = require("./debug_compare.cjs");

function run(cmd, args, input) {
  const r = spawnSync(cmd, args, { cwd: src, input, encoding: "utf8", maxBuffer: 1 << 30 });
  if (r.error) throw r.error;
  return r;
}

// A left-recursive path in a small tree, in a file of its own.
function treeProgram() {
  const dir = fs.mkdtempSync(path.join(require("os").tmpdir(), "zelko-view-"));
  const file = path.join(dir, "tree.pl");
  fs.writeFileSync(file, "path(X, Y) :- reach(X, Y, N).\nreach(X, Y, s(z)) :- edge(X, Y).\n" +
    "reach(X, Y, s(N)) :- reach(X, Z, N), edge(Z, Y).\n" +
    "edge(n1, n2). edge(n1, n3). edge(n2, n4). edge(n2, n5). edge(n3, n6).\n");
  process.on("exit", () => fs.rmSync(dir, { recursive: true }));
  return file;
}

const cases = [
  { name: "nat", args: ["-maxsubstitutions", "5", "examples/nat.pl", "nat(X)"] },
  // Coinductive: every question answered y.
  { name: "streams", args: ["-maxsubstitutions", "7", "examples/streams.pl", "bits(X)"] },
  { name: "lists", args: ["examples/lists.pl", "append(X, Y, cons(a, cons(b, nil)))"] },
  // The other selection rule expands other goals (28 pushes and solutions
  // here against 42): the trace must follow it.
  { name: "tree determinate", args: ["-select", "determinate", treeProgram(), "path(n1, Y)"], interleavingUnknown: true },
];

for (const c of cases) {
  const debug = run(zelko, ["-workers", "1", "-debug", ...c.args], "y\n".repeat(100000));
  assert.strictEqual(debug.status, 0, `${c.name}: zelko failed: ${debug.stderr}`);
  const traced = run(view, ["-format", "json", "-solutions", "0", ...c.args]);
  assert.strictEqual(traced.status, 0, `${c.name}: zelko-view failed: ${traced.stderr}`);
  const t = JSON.parse(traced.stdout);
  validate(t, schema);
  assert.strictEqual(t.stopped, "exhausted", c.name);
  assert.strictEqual(t.options.select, c.args.includes("determinate") ? "determinate" : "depth", c.name);

  const compared = compareWithDebug(t, debug.stdout, c.name, c.interleavingUnknown);
  assert.ok(compared > 5, `${c.name}: too small a search to compare`);
  console.log(`${c.name}: ${compared} pushes and solutions equal, ${t.cotrees.length} co-trees`);
}

// An unguarded program: no search, the verdict with its path.
{
  const r = run(view, ["-format", "json", "examples/unguarded.pl", "ancestor(tom, X)"]);
  assert.strictEqual(r.status, 1);
  const t = JSON.parse(r.stdout);
  validate(t, schema);
  assert.strictEqual(t.guard.verdict, "unguarded");
  assert.ok(t.guard.path.split(",").length >= 3, t.guard.path);
  assert.ok(t.guard.goal.length > 0);
  assert.strictEqual(t.cotrees.length, 0);
}

// Latin-1 bytes, in a comment and in an atom, start no UTF-8 character: the
// trace is still UTF-8 (each such byte U+FFFD), and the clause offsets still
// find every clause in the text as written.
{
  const os = require("os");
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "zelko-view-"));
  const prog = path.join(dir, "latin1.pl");
  fs.writeFileSync(prog, Buffer.from("% caf\xe9 \xe0 la carte\np(caf\xe9).\np(b) :- p(caf\xe9).\n", "latin1"));
  const r = spawnSync(view, ["-format", "json", prog, "p(X)"]);
  assert.strictEqual(r.status, 0, String(r.stderr));
  const t = JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(r.stdout));
  validate(t, schema);
  const text = Buffer.from(t.program.text, "utf8");
  const clauses = t.clauses.map((c) => text.subarray(c.start, c.end).toString("utf8"));
  assert.deepStrictEqual(clauses, ["p(caf\ufffd).", "p(b) :- p(caf\ufffd)."]);
  assert.ok(t.strings.includes("p(caf\ufffd)"), t.strings.join());
  fs.rmSync(dir, { recursive: true });
}
// The warnings are the lines zelko prints on standard error, in its order:
// the parser's note, a missing predicate, a coinductive one without
// clauses, a variable head, and the query's missing predicate.
{
  const os = require("os");
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "zelko-view-"));
  const prog = path.join(dir, "warned.pl");
  fs.writeFileSync(prog, "p(X) :- q(X), parnt(X).\nq(a).\n:- coinductive(s/1).\nX(a).\nr(\"b\").\n");
  const z = run(zelko, ["-workers", "1", prog, "p(X), zz(X)"], "");
  const lines = z.stderr.split("\n").filter((l) => l);
  assert.strictEqual(lines.length, 5, z.stderr);
  const r = run(view, ["-format", "json", prog, "p(X), zz(X)"]);
  assert.strictEqual(r.status, 0, r.stderr);
  const t = JSON.parse(r.stdout);
  validate(t, schema);
  assert.deepStrictEqual(t.warnings, lines);
  fs.rmSync(dir, { recursive: true });
}
console.log("trace test passed");

// DOT: golden files for a solution's co-tree and for a search tree, and
// Graphviz, where installed, must read them.
for (const [golden, args] of [
  ["family_grandparent.dot", ["-solutions", "1", "examples/family.pl", "grandparent(tom, C)"]],
  ["nat_searchtree.dot", ["-searchtree", "-solutions", "2", "examples/nat.pl", "nat(X)"]],
  // The second solution's proof has the goal its co-tree's copy left out.
  ["lists_append_proof.dot", ["-proof", "-solutions", "2", "examples/lists.pl", "append(X, Y, cons(a, cons(b, nil)))"]],
]) {
  const r = run(view, ["-format", "dot", ...args]);
  assert.strictEqual(r.status, 0, r.stderr);
  assert.strictEqual(r.stdout, fs.readFileSync(path.join(__dirname, golden), "utf8"), golden);
  const dot = spawnSync("dot", ["-Tsvg"], { input: r.stdout, encoding: "utf8" });
  if (!dot.error) assert.strictEqual(dot.status, 0, `${golden}: ${dot.stderr}`);
}
// A graph of no solutions is not drawn: a message and status 1, nothing
// written, and a file of -o left as it was; the search tree still is.
{
  const os = require("os");
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "zelko-view-"));
  const out = path.join(dir, "old.dot");
  fs.writeFileSync(out, "before\n");
  for (const [args, why] of [
    [["examples/family.pl", "parent(jim, X)"], /the search found none/],
    [["-proof", "examples/family.pl", "parent(jim, X)"], /the search found none/],
    [["-maxcotrees", "5", "examples/streams.pl", "bits(X)"], /the search stopped at 5 co-trees \(-maxcotrees\)/],
    [["examples/family.pl", "parent(jim, X)", "-o", out], /the search found none/],
  ]) {
    const r = run(view, ["-format", "dot", ...args]);
    assert.strictEqual(r.status, 1, args.join(" "));
    assert.strictEqual(r.stdout, "", args.join(" "));
    assert.match(r.stderr, new RegExp("^zelko-view: no solutions to draw: " + why.source + "; -searchtree draws the search\n$"), args.join(" "));
  }
  assert.strictEqual(fs.readFileSync(out, "utf8"), "before\n");
  assert.deepStrictEqual(fs.readdirSync(dir), ["old.dot"]);
  const tree = run(view, ["-format", "dot", "-searchtree", "examples/family.pl", "parent(jim, X)"]);
  assert.strictEqual(tree.status, 0);
  assert.match(tree.stdout, /t0 \[shape=box/);
  fs.rmSync(dir, { recursive: true });
}
console.log("dot test passed");

// Options: errors end with status 2 and the usage; -o never destroys the
// program file, however it is spelled, and writes a whole page or nothing.
{
  const os = require("os");
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "zelko-view-"));
  const prog = path.join(dir, "p.pl");
  fs.writeFileSync(prog, "p(a).\np(b).\n");
  for (const bad of [
    ["-format", "svg", prog, "p(X)"],
    ["-solutions", "-1", prog, "p(X)"],
    ["-maxcotrees", "0", prog, "p(X)"],
    ["-maxcotrees", "1000001", prog, "p(X)"],
    ["-select", "breadth", prog, "p(X)"],
    ["-bogus", prog, "p(X)"],
    ["-format", "dot", "-proof", "-searchtree", prog, "p(X)"],
    [prog],
    [prog, "p(X)", "-solutions"],
  ]) {
    const r = run(view, bad);
    assert.strictEqual(r.status, 2, bad.join(" "));
    assert.match(r.stderr, /usage: zelko-view/, bad.join(" "));
  }
  const r = run(view, ["-format", "json", prog, "p(X)", "-o", path.join(dir, ".", "p.pl")]);
  assert.strictEqual(r.status, 1);
  assert.match(r.stderr, /it is the program file/);
  assert.strictEqual(fs.readFileSync(prog, "utf8"), "p(a).\np(b).\n");
  const out = path.join(dir, "p.json");
  assert.strictEqual(run(view, ["-format", "json", prog, "p(X)", "-o", out]).status, 0);
  assert.deepStrictEqual(JSON.parse(fs.readFileSync(out, "utf8")).solutions.length, 2);
  assert.deepStrictEqual(fs.readdirSync(dir).sort(), ["p.json", "p.pl"]);
  // A program file that cannot be read whole is fatal, as for zelko; a
  // device without end stops at the bound instead of filling the memory.
  for (const [file, message] of [
    [path.join(dir, "missing.pl"), /cant find\/open file .*missing\.pl\n$/],
    [dir, /cant find\/open file /],
    ["/dev/zero", /program file \/dev\/zero is longer than 1 GiB, more than zelko can hold\n$/],
  ]) {
    const r = run(view, ["-format", "json", file, "p(X)"]);
    assert.strictEqual(r.status, 1, file);
    assert.strictEqual(r.stdout, "", file);
    assert.match(r.stderr, message, file);
  }
  fs.rmSync(dir, { recursive: true });
}
console.log("option test passed");
