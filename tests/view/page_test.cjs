// node page_test.cjs ZELKO_VIEW NODE_MODULES SOURCE_DIR OUT_DIR
// The page in a real browser: Debian's Chromium driven by playwright-core,
// headless, the page opened from the file alone. It must draw as many
// co-trees as its trace holds, draw a selected solution's goals, replay ten
// steps from the keyboard, load a search of 100,000 co-trees in under two
// seconds and one of a million in under ten. Screenshots are left in
// OUT_DIR.
"use strict";
const { spawnSync } = require("child_process");
const fs = require("fs");
const path = require("path");
const { pathToFileURL } = require("url");
const assert = require("assert");

const [view, nodeModules, src, out] = process.argv.slice(2);
const { launch } = require("./chromium.cjs");
const { embeddedTrace } = require("./embedded.cjs");
fs.mkdirSync(out, { recursive: true });

// A page and the trace of the same run; the page embeds that trace whole.
async function page(args, file) {
  const r = spawnSync(view, [...args, "-o", file], { cwd: src, encoding: "utf8" });
  assert.strictEqual(r.status, 0, r.stderr);
  const json = spawnSync(view, [...args, "-format", "json"], { cwd: src, encoding: "utf8", maxBuffer: 1 << 30 });
  const trace = JSON.parse(json.stdout);
  assert.deepStrictEqual(await embeddedTrace(fs.readFileSync(file, "utf8"), src), trace);
  return trace;
}

// Opens a page; the fastest load of at most three counts, as the machine is
// shared and a load slowed by other work is tried again.
async function load(tab, file, limit) {
  const loads = [];
  for (let i = 0; i < 3 && !(Math.min(...loads) < limit); i++) {
    const t0 = Date.now();
    await tab.goto("file://" + file, { timeout: 60000 });
    await tab.waitForSelector("body[data-ready='1']", { timeout: 60000 });
    loads.push(Date.now() - t0);
  }
  return loads;
}

// The labels' level of detail, on a recording context: a row of nodes
// closer than a label's width gets only labels that do not overlap, all at
// one size on the screen, whatever the zoom.
async function labelsApart() {
  const { drawLabels } = await import(pathToFileURL(path.join(src, "src/view/page/labels.js")).href);
  const { zoomIdentity } = require(path.join(nodeModules, "d3-zoom"));
  for (const k of [0.05, 1, 6]) {
    const drawn = [];
    const ctx = { fillText: (t, x, y) => drawn.push({ t, x, y, font: ctx.font }), fillRect() {} };
    const nodes = [];
    for (let d = 0; d < 3; d++) for (let i = 0; i < 400; i++) nodes.push({ x: i * 4, y: (d * 60) / k, depth: d, id: d * 400 + i });
    const t = zoomIdentity.scale(k);
    drawLabels(ctx, {
      nodes, transform: t, width: 1400, height: 900, radius: 4, rowGap: 60,
      text: (n) => `#${n.id}`, query: () => "q(a)", always: [],
    });
    assert.ok(drawn.length > 0, `no labels at zoom ${k}`);
    for (const a of drawn) assert.strictEqual(a.font, "11px monospace");
    const rows = new Map();
    for (const a of drawn) rows.set(a.y, [...(rows.get(a.y) || []), a]);
    for (const row of rows.values())
      for (let i = 1; i < row.length; i++)
        assert.ok(row[i].x - row[i].t.length * 3.35 >= row[i - 1].x + row[i - 1].t.length * 3.35, `labels overlap at zoom ${k}`);
  }
}

(async () => {
  await labelsApart();
  const browser = await launch(nodeModules);
  try {
    const tab = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    const errors = [];
    tab.on("pageerror", (e) => errors.push(e.message));
    // Nothing may be fetched: the page is whole.
    const requests = [];
    tab.on("request", (r) => r.url().startsWith("file:") || requests.push(r.url()));

    // Natural numbers: solutions, an expanded chain and dropped trees.
    const natFile = path.join(out, "nat.html");
    const nat = await page(["-solutions", "4", "examples/nat.pl", "nat(X)"], natFile);
    await tab.goto("file://" + natFile);
    await tab.waitForSelector("body[data-ready='1']");
    assert.strictEqual(Number(await tab.getAttribute("body", "data-cotrees")), nat.cotrees.length);
    // Less noise: what expansions left of their sources, never expanded, is
    // folded away; the switch (or l) shows it.
    const left = nat.cotrees.filter((c) => c.candidate < 0 && c.parent >= 0 && !nat.cotrees.some((d) => d.parent === c.id));
    assert.ok(left.length > 0);
    const laidout = () => tab.getAttribute("body", "data-laidout").then(Number);
    assert.strictEqual(await laidout(), nat.cotrees.length - left.length);
    await tab.check("#show-leftovers");
    assert.strictEqual(await laidout(), nat.cotrees.length);
    await tab.click("#searchtree", { position: { x: 5, y: 5 } });
    await tab.keyboard.press("l");
    assert.strictEqual(await laidout(), nat.cotrees.length - left.length);
    assert.ok(!(await tab.isChecked("#show-leftovers")));
    // A search for one of them shows them again.
    await tab.fill("#search", `#${left[0].id}`);
    await tab.press("#search", "Enter");
    assert.strictEqual(Number(await tab.getAttribute("body", "data-selected")), left[0].id);
    assert.strictEqual(await laidout(), nat.cotrees.length);
    assert.match(await tab.textContent("#facts"), /goals selected by depth/);

    // The third solution through the search box; its goals as drawn.
    const third = nat.cotrees[nat.solutions[2]];
    await tab.fill("#search", "solution 3");
    await tab.press("#search", "Enter");
    assert.strictEqual(Number(await tab.getAttribute("body", "data-selected")), third.id);
    const drawn = await tab.$$eval("#andor .node.or:not(.root) .goal-text", (ts) => ts.map((t) => t.textContent));
    const goals = [];
    const walk = (n) => {
      if (n[1] >= 0) goals.push(nat.strings[n[0]]);
      n[2].forEach((a) => a[1].forEach(walk));
    };
    walk(third.root);
    assert.deepStrictEqual(drawn, goals);
    assert.ok(drawn.includes("nat(s(s(z)))") || drawn.some((g) => g.startsWith("nat(")), drawn.join());
    assert.strictEqual(await tab.textContent(".query-now"), "nat(s(s(z)))");
    // Zoomed out far, the and-or tree leaves out text too small to read,
    // and shows it again zoomed in.
    const andorFar = async (deltaY) => {
      await tab.evaluate(async (d) => {
        const svg = document.getElementById("andor");
        for (let i = 0; i < 8; i++) svg.dispatchEvent(new WheelEvent("wheel", { deltaY: d, clientX: 1000, clientY: 400, bubbles: true }));
      }, deltaY);
      return tab.$eval("#andor", (s) => s.classList.contains("far") && getComputedStyle(s.querySelector("text")).display === "none");
    };
    assert.strictEqual(await andorFar(300), true);
    assert.strictEqual(await andorFar(-300), false);

    // The search box ignores white space and case, and takes #N; the
    // info line says what it found.
    const found = async (text) => {
      await tab.fill("#search", text);
      await tab.press("#search", "Enter");
      return [Number(await tab.getAttribute("body", "data-selected")), await tab.textContent("#search-info")];
    };
    const [plain, plainInfo] = await found("nat(s(s(z)))");
    for (const [text, id, info] of [
      [" NAT( s(S(z)) ) ", plain, plainInfo],
      ["Solution 2", nat.solutions[1], `1 of 1: co-tree #${nat.solutions[1]}`],
      ["# 3", 3, "1 of 1: co-tree #3"],
      [`#${nat.cotrees.length}`, 3, "no match"],
    ]) {
      assert.deepStrictEqual(await found(text), [id, info], text);
    }
    assert.match(plainInfo, /^1 of \d+: co-tree #\d+$/);

    // ? shows the keys and hides them, as does Escape; Tab reaches the
    // search tree, where the keys work.
    const keysShown = () => tab.isVisible("#keys");
    await tab.click("#searchtree", { position: { x: 5, y: 5 } });
    for (const [key, shown] of [["?", true], ["?", false], ["?", true], ["Escape", false]]) {
      await tab.keyboard.press(key);
      assert.strictEqual(await keysShown(), shown, key);
    }
    await tab.focus("#search");
    for (let i = 0; i < 6 && (await tab.evaluate(() => document.activeElement.id)) !== "searchtree"; i++) await tab.keyboard.press("Tab");
    assert.strictEqual(await tab.evaluate(() => document.activeElement.id), "searchtree");
    await tab.keyboard.press("Home");
    await tab.keyboard.press("ArrowRight");
    assert.strictEqual(await tab.getAttribute("body", "data-step"), "1");

    // Replay: from the start, ten steps with the right arrow key; each
    // selects the co-tree expanded at that step.
    const streamsFile = path.join(out, "streams.html");
    const streams = await page(["-maxcotrees", "400", "examples/streams.pl", "bits(X)"], streamsFile);
    await tab.goto("file://" + streamsFile);
    await tab.waitForSelector("body[data-ready='1']");
    assert.strictEqual(Number(await tab.getAttribute("body", "data-cotrees")), streams.cotrees.length);
    await tab.click("#searchtree", { position: { x: 5, y: 5 } });
    await tab.keyboard.press("Home");
    assert.strictEqual(await tab.getAttribute("body", "data-step"), "0");
    for (let i = 1; i <= 10; i++) {
      await tab.keyboard.press("ArrowRight");
      assert.strictEqual(await tab.getAttribute("body", "data-step"), String(i));
      assert.strictEqual(Number(await tab.getAttribute("body", "data-selected")), streams.expansions[i - 1]);
    }
    // The goal the tenth expansion chose is the highlighted one, and it is
    // coinductive or inductive as the trace says.
    const chosen = await tab.$$eval("#andor .node.or.chosen .goal-text", (ts) => ts.map((t) => t.textContent));
    assert.strictEqual(chosen.length, 1);
    const tenth = streams.cotrees[streams.expansions[9]];
    assert.strictEqual(chosen[0].startsWith("∞ "), tenth.coinductive);
    await tab.screenshot({ path: path.join(out, "replay.png") });

    // The rule in use is named on the page.
    const detFile = path.join(out, "nat-determinate.html");
    await page(["-select", "determinate", "-solutions", "2", "examples/nat.pl", "nat(X)"], detFile);
    await tab.goto("file://" + detFile);
    await tab.waitForSelector("body[data-ready='1']");
    assert.match(await tab.textContent("#facts"), /goals selected by determinate/);

    // An unguarded program: no search, the verdict with its path.
    const unguardedFile = path.join(out, "unguarded.html");
    const u = spawnSync(view, ["examples/unguarded.pl", "ancestor(tom, X)", "-o", unguardedFile], { cwd: src });
    assert.strictEqual(u.status, 1);
    await tab.goto("file://" + unguardedFile);
    await tab.waitForSelector("body[data-ready='1']");
    assert.strictEqual(await tab.getAttribute("body", "data-cotrees"), "0");
    assert.match(await tab.textContent("#verdict"), /not guarded: non guarded program\. goal ancestor/);
    assert.ok((await tab.$$("#verdict .path li")).length >= 3);

    // 100,000 co-trees: five goals with ten facts each.
    const digits = path.join(out, "digits.pl");
    fs.writeFileSync(digits, Array.from({ length: 10 }, (_, i) => `d(${i}).`).join("\n") + "\n");
    const bigFile = path.join(out, "big.html");
    const r = spawnSync(view, ["-solutions", "0", "-maxcotrees", "100000", digits, "d(A), d(B), d(C), d(D), d(E)", "-o", bigFile]);
    assert.strictEqual(r.status, 0, String(r.stderr));
    const loads = await load(tab, bigFile, 2000);
    const ms = Math.min(...loads);
    await tab.screenshot({ path: path.join(out, "big.png") });
    const count = Number(await tab.getAttribute("body", "data-cotrees"));
    assert.ok(count >= 100000, `${count} co-trees drawn`);
    // Labels at every zoom: some even with all of it in view.
    assert.ok(Number(await tab.getAttribute("body", "data-labels")) > 0);
    // Folded at the start, and the sources left by expansions too: u
    // unfolds the folds, l shows those.
    await tab.keyboard.press("u");
    assert.ok(Number(await tab.getAttribute("body", "data-laidout")) < count);
    await tab.keyboard.press("l");
    assert.strictEqual(Number(await tab.getAttribute("body", "data-laidout")), count);
    // A search result is zoomed to where labels can be read.
    await tab.fill("#search", "#99999");
    await tab.press("#search", "Enter");
    await tab.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.strictEqual(await tab.getAttribute("body", "data-selected"), "99999");
    // Its neighbours at 16 apart, 120 pixels.
    assert.ok(Math.abs(Number(await tab.getAttribute("body", "data-zoom")) - 7.5) < 1e-9, await tab.getAttribute("body", "data-zoom"));
    assert.ok(Number(await tab.getAttribute("body", "data-labels")) > 0);
    // Zooming redraws within a frame or so.
    const frameMs = await tab.evaluate(async () => {
      const c = document.getElementById("searchtree");
      const t = performance.now();
      for (let i = 0; i < 5; i++) {
        c.dispatchEvent(new WheelEvent("wheel", { deltaY: -100, clientX: 300, clientY: 300, bubbles: true }));
        await new Promise((r) => requestAnimationFrame(r));
      }
      return (performance.now() - t) / 5;
    });
    console.log(`100000 co-trees: page of ${(fs.statSync(bigFile).size / 1e6).toFixed(1)} MB loaded and drawn in ${loads.join(", ")} ms; a zoom step ${frameMs.toFixed(1)} ms`);
    assert.ok(ms < 2000, `the page of 100,000 co-trees took ${ms} ms to load`);

    // The bound: a million co-trees of six goals, and a search whose terms
    // grow (pair(X, Y) over the numbers), which the record's size stops
    // first, with a message. Both pages load, within 10 s.
    const nats = path.join(out, "pair.pl");
    fs.writeFileSync(nats, "nat(z).\nnat(s(X)) :- nat(X).\npair(X, Y) :- nat(X), nat(Y).\n");
    for (const [program, query, want] of [
      [digits, "d(A), d(B), d(C), d(D), d(E), d(F)", { count: 1000000, stopped: "cotrees" }],
      [nats, "pair(X, Y)", { stopped: "size", message: /the record reached 256 MiB of text at (\d+) co-trees/ }],
    ]) {
      const file = path.join(out, "million.html");
      const t0 = Date.now();
      const m = spawnSync(view, ["-solutions", "0", "-maxcotrees", "1000000", program, query, "-o", file], { encoding: "utf8" });
      const recorded = Date.now() - t0;
      assert.strictEqual(m.status, 0, m.stderr);
      const mb = (fs.statSync(file).size / 1e6).toFixed(1);
      const times = await load(tab, file, 10000);
      fs.rmSync(file);
      const shown = Number(await tab.getAttribute("body", "data-cotrees"));
      if (want.message) {
        const said = want.message.exec(m.stderr);
        assert.ok(said, m.stderr);
        assert.strictEqual(shown, Number(said[1]));
      } else {
        assert.strictEqual(m.stderr, "");
        assert.strictEqual(shown, want.count);
      }
      assert.match(await tab.textContent("#facts"), want.stopped === "size" ? /stopped at the bound of the record's size/ : /stopped at the bound of co-trees/);
      console.log(`${query}, -maxcotrees 1000000: ${shown} co-trees recorded in ${recorded} ms, page of ${mb} MB loaded in ${times.join(", ")} ms`);
      assert.ok(Math.min(...times) < 10000, `the page of ${shown} co-trees took ${Math.min(...times)} ms to load`);
    }
    assert.deepStrictEqual(errors, []);
    assert.deepStrictEqual(requests, []);
  } finally {
    await browser.close();
  }
  console.log("page test passed");
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
