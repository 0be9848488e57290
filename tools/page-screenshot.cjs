// node tools/page-screenshot.cjs NODE_MODULES PAGE PNG [#cotree=N]: a screenshot of a
// zelko-view page in headless Chromium (ZELKO_CHROMIUM or /usr/bin/chromium),
// for the README and for looking at a page.
const path = require("path");
const { chromium } = require(path.resolve(process.argv[2], "playwright-core"));
(async () => {
  const browser = await chromium.launch({ executablePath: process.env.ZELKO_CHROMIUM || "/usr/bin/chromium", args: ["--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"] });
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  page.on("console", (m) => console.log("console:", m.text()));
  page.on("pageerror", (e) => console.log("pageerror:", e.message));
  await page.goto("file://" + path.resolve(process.argv[3]) + (process.argv[5] || ""));
  await page.waitForSelector("body[data-ready='1']", { timeout: 20000 });
  await page.screenshot({ path: process.argv[4] });
  await browser.close();
})();
