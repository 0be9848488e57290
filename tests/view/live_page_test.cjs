// node live_page_test.cjs ZELKO_VIEW NODE_MODULES SOURCE_DIR OUT_DIR ZELKO
// The live page of zelko-view -serve in headless Chromium: a step, a
// coinductive goal unfolded and two stopped from the page's buttons (the
// questions, co-trees and Ids those of zelko -workers 1 -debug answered
// alike), the recorded page below following the search, the search saved, a fast run
// paused from the page and run on to its next solution, a foreign page's post refused, and the process
// ending once the page is closed. Screenshots are left in OUT_DIR.
"use strict";
const { spawn, spawnSync } = require("child_process");
const fs = require("fs");
const http = require("http");
const path = require("path");
const assert = require("assert");

const [view, nodeModules, src, out, zelko] = process.argv.slice(2);
const { launch } = require("./chromium.cjs");
const { embeddedTrace } = require("./embedded.cjs");
const { compareWithDebug } = require("./debug_compare.cjs");
fs.mkdirSync(out, { recursive: true });
const TIMEOUT = 60000; // generous: the sanitizer builds are slow

// The server and its first line; `ended` resolves to its status.
function serve(args) {
  const p = spawn(view, ["-serve", ...args], { cwd: src, stdio: ["ignore", "pipe", "inherit"] });
  const ended = new Promise((resolve) => p.on("exit", (code, signal) => resolve(signal || code)));
  const line = new Promise((resolve, reject) => {
    let text = "";
    p.stdout.on("data", (d) => {
      text += d;
      const m = /^serving (http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]{32}))\n/.exec(text);
      if (m) resolve({ url: m[1], port: Number(m[2]), token: m[3] });
    });
    p.on("exit", () => reject(new Error("zelko-view -serve ended before serving")));
  });
  return { p, ended, line };
}

function get(port, pathname) {
  return new Promise((resolve, reject) => {
    http.get({ host: "127.0.0.1", port, path: pathname }, (res) => {
      let body = "";
      res.on("data", (d) => (body += d));
      res.on("end", () => resolve({ status: res.statusCode, body }));
    }).on("error", reject);
  });
}

async function waitShown(tab, cotrees) {
  await tab.waitForFunction(
    (n) => {
      const b = document.querySelector("#frames iframe:not(.hidden)")?.contentDocument?.body;
      return b && b.dataset.ready === "1" && Number(b.dataset.cotrees) === n;
    },
    cotrees,
    { timeout: TIMEOUT },
  );
}

const status = (tab, re) => tab.waitForFunction((s) => new RegExp(s).test(document.getElementById("status").textContent), re.source, { timeout: TIMEOUT });
// Waits for the question about a goal; returns the question's whole text.
const goal = async (tab, text) => {
  await tab.waitForFunction((g) => !document.getElementById("question").hidden && document.getElementById("goal").textContent === g, text, { timeout: TIMEOUT });
  return tab.getAttribute("#question", "title");
};

(async () => {
  const browser = await launch(nodeModules);
  let foreign;
  try {
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, acceptDownloads: true });
    const errors = [];
    const watch = (tab) => tab.on("pageerror", (e) => errors.push(e.message));

    // bits(X): the questions zelko asks, answered unfold, stop, stop.
    const bits = serve(["examples/streams.pl", "bits(X)"]);
    const { url, port, token } = await bits.line;
    const tab = await context.newPage();
    watch(tab);
    await tab.goto(url);
    const asked = [await goal(tab, "bits(v93)")];
    await waitShown(tab, 1);
    // Another site's page in the same browser answers the waiting question:
    // refused, the question still waits.
    foreign = http.createServer((req, res) => {
      res.setHeader("Content-Type", "text/html");
      res.end(`<script>fetch("http://127.0.0.1:${port}/answer?token=${token}&a=unfold", { method: "POST", mode: "no-cors" }).then(() => document.title = "sent", () => document.title = "failed");</script>`);
    });
    await new Promise((r) => foreign.listen(0, "127.0.0.1", r));
    const other = await context.newPage();
    await other.goto(`http://localhost:${foreign.address().port}/`);
    await other.waitForFunction(() => document.title !== "", null, { timeout: TIMEOUT });
    await other.close();
    const still = JSON.parse((await get(port, `/state?token=${token}`)).body);
    assert.match(still.question, /^expand coinductive node bits\(v93\) /);
    await tab.click("#unfold");
    await status(tab, /^1 co-trees · 0 expansions .* paused$/);
    await tab.click("#step");
    await status(tab, /^3 co-trees · 1 expansions .* paused$/);
    await waitShown(tab, 3);
    // The recorded page selects the newest co-tree shown: #2 is only what
    // the expansion left of its source, folded away (a snapshot asked for
    // before the step may show first, with the co-tree newest then). Shown
    // with the switch, such co-trees stay shown in the snapshots that follow.
    await tab.waitForFunction(() => document.querySelector("#frames iframe:not(.hidden)")?.contentDocument?.body?.dataset.selected === "1", null, { timeout: TIMEOUT });
    await tab.frameLocator("#frames iframe:not(.hidden)").locator("#show-leftovers").check();
    await tab.fill("#n", "50");
    await tab.click("#run");
    asked.push(await goal(tab, "bits(v118)"));
    await tab.waitForFunction(() => {
      const d = document.querySelector("#frames iframe:not(.hidden)")?.contentDocument;
      return d?.body?.dataset.ready === "1" && Number(d.body.dataset.cotrees) > 3 && d.getElementById("show-leftovers")?.checked;
    }, null, { timeout: TIMEOUT });
    await tab.screenshot({ path: path.join(out, "live-question.png") });
    await tab.click("#stop");
    asked.push(await goal(tab, "bits(v122)"));
    await tab.click("#stop");
    await status(tab, /search ended$/);
    const trace = JSON.parse((await get(port, `/trace?token=${token}`)).body);
    await waitShown(tab, trace.cotrees.length);
    assert.ok(await tab.isDisabled("#step"));
    // zelko answered y, n, n: the same questions, and the same co-trees
    // pushed, Ids included.
    const debug = spawnSync(zelko, ["-workers", "1", "-debug", "examples/streams.pl", "bits(X)"], { cwd: src, input: "y\nn\nn\n", encoding: "utf8", timeout: TIMEOUT });
    assert.strictEqual(debug.status, 0, debug.stderr);
    assert.deepStrictEqual(asked, debug.stdout.match(/expand coinductive node .*? \[y\/n\]\?/g));
    assert.ok(compareWithDebug(trace, debug.stdout, "live bits(X), answered unfold, stop, stop") >= 2);

    // Saved: the recorded page of the search so far.
    const [download] = await Promise.all([tab.waitForEvent("download"), tab.click("#save")]);
    const saved = path.join(out, "live-saved.html");
    await download.saveAs(saved);
    const text = fs.readFileSync(saved, "utf8");
    assert.deepStrictEqual(await embeddedTrace(text, src), trace);

    // Without the token, from the page itself: refused too.
    assert.strictEqual(await tab.evaluate(() => fetch("/state").then((r) => r.status)), 403);

    // Closing the page ends the process.
    await tab.close();
    assert.strictEqual(await bits.ended, 0);

    // A fast run: the page keeps up, and pause stops it.
    // Six goals of ten facts each: a wide search, fast, bounded so that
    // the page of a late pause stays small.
    const digits = path.join(out, "digits.pl");
    fs.writeFileSync(digits, Array.from({ length: 10 }, (_, i) => `d(${i}).`).join("\n") + "\n");
    const nat = serve(["-solutions", "0", "-maxcotrees", "200000", digits, "d(A), d(B), d(C), d(D), d(E), d(F)"]);
    const fast = await nat.line;
    const tab2 = await context.newPage();
    watch(tab2);
    await tab2.goto(fast.url);
    await status(tab2, /paused$/);
    await tab2.fill("#n", "1000000000");
    await tab2.click("#run");
    await tab2.waitForFunction(() => Number(document.getElementById("status").textContent.split(" ")[0]) > 2000, null, { timeout: TIMEOUT });
    const t0 = Date.now();
    await tab2.click("#pause", { force: true });
    await status(tab2, /paused$|search ended$/);
    const pausedMs = Date.now() - t0;
    const a = JSON.parse((await get(fast.port, `/state?token=${fast.token}`)).body);
    const b = JSON.parse((await get(fast.port, `/state?token=${fast.token}`)).body);
    assert.strictEqual(a.expansions, b.expansions);
    // The page catches up with where the search stopped.
    await waitShown(tab2, a.cotrees);
    await tab2.screenshot({ path: path.join(out, "live-fast.png") });
    console.log(`fast run: paused at ${a.cotrees} co-trees, ${pausedMs} ms after the click`);
    await tab2.close();
    assert.strictEqual(await nat.ended, 0);

    // Run to the next solution, then paused; the expansion that solves
    // one may solve its siblings too.
    const family = serve(["examples/family.pl", "grandparent(X, Y)"]);
    const tab3 = await context.newPage();
    watch(tab3);
    await tab3.goto((await family.line).url);
    await status(tab3, /paused$/);
    await tab3.click("#solution");
    await tab3.waitForFunction(() => {
      const m = / (\d+) solutions · (paused|search ended)$/.exec(document.getElementById("status").textContent);
      return m && Number(m[1]) > 0;
    }, null, { timeout: TIMEOUT });
    await tab3.close();
    assert.strictEqual(await family.ended, 0);
    assert.deepStrictEqual(errors, []);
  } finally {
    if (foreign) foreign.close();
    await browser.close();
  }
  console.log("live page test passed");
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
