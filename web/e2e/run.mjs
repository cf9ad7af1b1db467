#!/usr/bin/env node
// Browser tests: runs every web/e2e/*.spec.ts against Debian's Chromium through playwright-core.
// Pages come from a static server over web/dist, or from the loopback harness (the real core)
// for tests that ask for it. Prints "e2e: N passed, N failed, N skipped" and exits non-zero on
// any failure. Without /usr/bin/chromium every test is skipped.

import { existsSync, readdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { spawnSync } from 'node:child_process';
import { register } from 'tsx/esm/api';

const here = dirname(fileURLToPath(import.meta.url));
const webDir = resolve(here, '..');
const CHROMIUM = process.env.TIVORO_CHROMIUM || '/usr/bin/chromium';

register();
const framework = await import(pathToFileURL(join(here, 'framework.ts')).href);

const filter = process.argv[2] ?? '';
const specs = readdirSync(here)
  .filter((f) => f.endsWith('.spec.ts') && f.includes(filter))
  .sort();

for (const spec of specs) {
  framework.beginFile(spec);
  await import(pathToFileURL(join(here, spec)).href);
}

if (!existsSync(CHROMIUM)) {
  const skipped = framework.registeredCount();
  console.log(`e2e: ${CHROMIUM} not found, every browser test skipped`);
  console.log(`e2e: 0 passed, 0 failed, ${skipped} skipped`);
  process.exit(0);
}

// Build first, so the pages under test are those of the current sources (about a second).
if (process.env.TIVORO_E2E_NO_BUILD !== '1' || !existsSync(join(webDir, 'dist', 'index.html'))) {
  const build = spawnSync('npx', ['vite', 'build', '--logLevel', 'warn'], { cwd: webDir, stdio: 'inherit' });
  if (build.status !== 0) {
    console.log('e2e: front-end build failed');
    console.log('e2e: 0 passed, 1 failed');
    process.exit(1);
  }
}

const summary = await framework.runAll({ chromiumPath: CHROMIUM, webDir });
console.log(`e2e: ${summary.passed} passed, ${summary.failed} failed, ${summary.skipped} skipped`);
process.exit(summary.failed === 0 ? 0 : 1);
