// The browser of the page tests: Debian's Chromium driven by
// playwright-core, headless.
"use strict";
const { execFileSync } = require("child_process");
const path = require("path");

// A setting, or chromium on PATH; null when there is none.
function chromiumPath() {
  if (process.env.ZELKO_CHROMIUM) return process.env.ZELKO_CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
    } catch {}
  }
  return null;
}

// The browser, or exit 77 (skipped) without one. As CI runs as root, where
// Chromium's sandbox cannot start, without the sandbox: the pages are our
// own. A container's /dev/shm may be too small for a page of tens of
// megabytes.
async function launch(nodeModules) {
  const { chromium } = require(path.resolve(nodeModules, "playwright-core"));
  const exe = chromiumPath();
  if (!exe) {
    console.log("chromium not found (tools/setup installs it; or set ZELKO_CHROMIUM)");
    process.exit(77);
  }
  return chromium.launch({
    executablePath: exe,
    headless: true,
    chromiumSandbox: false,
    args: ["--disable-gpu", "--disable-dev-shm-usage", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
}

module.exports = { launch };
