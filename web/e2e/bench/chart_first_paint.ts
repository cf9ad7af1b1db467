// Time to first painted candles of a 5,000-bar series in Chromium: from handing the series to
// the store until the frame after the main series holds every bar. Not part of CI.
//
//   cd web && npx tsx e2e/bench/chart_first_paint.ts [runs]
//
// Builds web/dist, then serves the chart-only page through the loopback harness when it is
// built (TIVORO_HARNESS or build/tests/harness/tivoro-harness), else from web/dist directly.

import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { dailySeries } from '../fixtures/chartSeries';

const webDir = resolve(fileURLToPath(import.meta.url), '..', '..', '..');
const dist = join(webDir, 'dist');
const runs = Number(process.argv[2] ?? 7);
const BARS = 5000;

async function serve(): Promise<{ baseURL: string; stop: () => void }> {
  const harness = [process.env.TIVORO_HARNESS, resolve(webDir, '..', 'build', 'tests', 'harness', 'tivoro-harness')].find(
    (p): p is string => !!p && existsSync(p),
  );
  if (harness) {
    const dir = mkdtempSync(join(tmpdir(), 'tivoro-bench-'));
    const child = spawn(harness, ['--port', '0', '--data-dir', dir, '--web', dist], { stdio: ['ignore', 'pipe', 'inherit'] });
    const line = await new Promise<string>((done) => createInterface({ input: child.stdout! }).once('line', done));
    const baseURL = line.trim().endsWith('/') ? line.trim() : `${line.trim()}/`;
    return { baseURL, stop: () => (child.kill('SIGTERM'), rmSync(dir, { recursive: true, force: true })) };
  }
  const types: Record<string, string> = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml' };
  const server = createServer((req, res) => {
    const path = new URL(req.url ?? '/', 'http://x').pathname;
    const file = join(dist, path === '/' ? 'index.html' : path);
    if (!file.startsWith(dist) || !existsSync(file)) return void res.writeHead(404).end();
    res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' }).end(readFileSync(file));
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const address = server.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  return { baseURL: `http://127.0.0.1:${port}/`, stop: () => server.close() };
}

const build = spawnSync('npx', ['vite', 'build', '--logLevel', 'warn'], { cwd: webDir, stdio: 'inherit' });
if (build.status !== 0) process.exit(1);

const { baseURL, stop } = await serve();
const browser = await chromium.launch({
  executablePath: process.env.TIVORO_CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--headless', '--disable-gpu', '--no-first-run', ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
});
const candles = dailySeries(BARS, 100);
const timings: number[] = [];
try {
  for (let i = 0; i < runs; i += 1) {
    const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
    await page.goto(`${baseURL}chart-test.html`);
    await page.waitForFunction(() => !!window.__chartTest?.core()?.chartRef.current);
    await page.evaluate((list) => {
      (window as unknown as { __benchCandles: unknown }).__benchCandles = list;
    }, candles);
    // Page source text: the loader would add helpers to nested functions that the page lacks.
    const ms = (await page.evaluate(`new Promise(function (done) {
      var start = performance.now();
      window.__chartTest.load(window.__benchCandles);
      function check() {
        var series = window.__chartTest.core().mainSeriesRef.current;
        if (series && series.data().length === ${BARS}) requestAnimationFrame(function () { done(performance.now() - start); });
        else requestAnimationFrame(check);
      }
      requestAnimationFrame(check);
    })`)) as number;
    timings.push(ms);
    await page.close();
  }
} finally {
  await browser.close();
  stop();
}
timings.sort((a, b) => a - b);
console.log(`first painted candles, ${BARS} bars, ${runs} runs: min ${timings[0].toFixed(1)} ms, median ${timings[Math.floor(runs / 2)].toFixed(1)} ms, max ${timings[runs - 1].toFixed(1)} ms`);
