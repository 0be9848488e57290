// node tools/readme-screenshot.cjs BUILD_DIR
// Makes the README's picture of zelko-view (docs/zelko-view.png) by the
// commands printed above it, as a reader would type them: the zelko-view
// line writes the page, the chromium line names the page to open (with
// the co-tree it selects). Headless Chromium at 1400 by 900 takes the
// picture. Run from the source tree after a build with the page.
"use strict";
const { execFileSync } = require("child_process");
const fs = require("fs");
const path = require("path");

const build = path.resolve(process.argv[2] || "build");
const src = path.resolve(__dirname, "..");
const { launch } = require(path.join(src, "tests/view/chromium.cjs"));

const readme = fs.readFileSync(path.join(src, "README.md"), "utf8").split("\n");
const image = readme.findIndex((l) => l.includes("(docs/zelko-view.png)"));
const block = [];
for (let i = image - 1; i >= 0 && (readme[i].startsWith("    ") || readme[i] === ""); i--) if (readme[i]) block.unshift(readme[i].trim());
const viewLine = block.find((l) => l.startsWith("build/zelko-view "));
const openLine = block.find((l) => l.startsWith("chromium "));
if (!viewLine || !openLine) throw new Error("no zelko-view and chromium commands above the picture");
// The shell's words: plain or in single quotes, as the README writes them.
const words = (line) => [...line.matchAll(/'([^']*)'|(\S+)/g)].map((m) => (m[1] !== undefined ? m[1] : m[2]));

(async () => {
  const [, ...args] = words(viewLine);
  execFileSync(path.join(build, "zelko-view"), args, { cwd: src, stdio: "inherit" });
  const [, target] = words(openLine);
  const [file, hash] = target.split("#");
  const page = path.resolve(src, file);
  const browser = await launch(path.join(build, "src/view/page/node_modules"));
  try {
    const tab = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    await tab.goto("file://" + page + (hash ? "#" + hash : ""));
    await tab.waitForSelector("body[data-ready='1']");
    await tab.waitForTimeout(300);
    await tab.screenshot({ path: path.join(src, "docs/zelko-view.png") });
  } finally {
    await browser.close();
    fs.rmSync(page, { force: true });

  }
  console.log(`docs/zelko-view.png made by: ${viewLine}; ${openLine}`);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
