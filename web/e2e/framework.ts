// A small browser-test frame: tests register with `test`, each runs in a fresh browser context
// (its own local storage) with a page, the static server's base URL and, when asked for, the
// loopback harness running the real core.
//
//   import { test, expect } from './framework';
//   test('name', async ({ page, baseURL }) => { await page.goto(baseURL); ... });
//   test('with the core', async ({ page, harness }) => { await page.goto(harness.baseURL); ... },
//        { harness: true });   // skipped when build/tests/harness/tivoro-harness is absent
//
// `startHarness()` starts an extra harness over a fresh data directory for one test; without a
// built harness it skips the test. Throwing `SkipTest` skips a test for any other reason.

import assert from 'node:assert/strict';
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';

export const expect: typeof assert = assert;

/** Thrown to skip the running test (for example when the harness is not built). */
export class SkipTest extends Error {}

export interface Harness {
  baseURL: string;
  dataDir: string;
}

export interface TestContext {
  page: Page;
  context: BrowserContext;
  browser: Browser;
  /** Static server over web/dist (no core: the page runs outside the shell). */
  baseURL: string;
  /** The shared harness; set only for tests registered with { harness: true }. */
  harness: Harness;
  /** Starts another harness over a fresh data directory, stopped after the test. */
  startHarness(extraArgs?: string[]): Promise<Harness>;
  /** Where screenshots and other artefacts go (web/test-results). */
  artifactsDir: string;
}

interface TestCase {
  file: string;
  name: string;
  fn: (ctx: TestContext) => Promise<void>;
  harness: boolean;
  timeoutMs: number;
}

const tests: TestCase[] = [];
let currentFile = '';

export function beginFile(file: string): void {
  currentFile = file;
}

export function registeredCount(): number {
  return tests.length;
}

export function test(
  name: string,
  fn: (ctx: TestContext) => Promise<void>,
  options: { harness?: boolean; timeoutMs?: number } = {},
): void {
  tests.push({ file: currentFile, name, fn, harness: !!options.harness, timeoutMs: options.timeoutMs ?? 60_000 });
}

const MIME: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.json': 'application/json',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
};

function serveStatic(root: string): Promise<{ server: Server; baseURL: string }> {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
    let file = normalize(join(root, path));
    if (!file.startsWith(root + sep) && file !== root) {
      res.writeHead(403).end();
      return;
    }
    if (!existsSync(file) || statSync(file).isDirectory()) file = join(root, 'index.html');
    res.writeHead(200, { 'content-type': MIME[extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  return new Promise((done) => {
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      done({ server, baseURL: `http://127.0.0.1:${port}/` });
    });
  });
}

function harnessPath(webDir: string): string | null {
  const candidates = [
    process.env.TIVORO_HARNESS,
    resolve(webDir, '..', 'build', 'tests', 'harness', 'tivoro-harness'),
  ].filter((p): p is string => !!p);
  return candidates.find((p) => existsSync(p)) ?? null;
}

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const probe = createServer();
    probe.once('error', fail);
    probe.listen(0, '127.0.0.1', () => {
      const address = probe.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      probe.close(() => done(port));
    });
  });
}

class HarnessProcess {
  private child: ChildProcess | null = null;
  private dir = '';

  async start(binary: string, dist: string, extraArgs: string[] = []): Promise<Harness> {
    this.dir = mkdtempSync(join(tmpdir(), 'tivoro-e2e-'));
    const port = await freePort();
    const child = spawn(binary, ['--port', String(port), '--data-dir', this.dir, '--web', dist, ...extraArgs], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    this.child = child;
    const lines = createInterface({ input: child.stdout! });
    const baseURL = await new Promise<string>((done, fail) => {
      const timer = setTimeout(() => fail(new Error('harness printed no base URL within 20 s')), 20_000);
      child.once('exit', (code) => fail(new Error(`harness exited early (${code})`)));
      lines.once('line', (line) => {
        clearTimeout(timer);
        done(line.trim());
      });
    });
    return { baseURL: baseURL.endsWith('/') ? baseURL : `${baseURL}/`, dataDir: this.dir };
  }

  stop(): void {
    if (this.child && this.child.exitCode === null) this.child.kill('SIGTERM');
    this.child = null;
    if (this.dir) rmSync(this.dir, { recursive: true, force: true });
  }
}

function withTimeout<T>(promise: Promise<T>, ms: number, what: string): Promise<T> {
  let timer: NodeJS.Timeout;
  const guard = new Promise<never>((_, fail) => {
    timer = setTimeout(() => fail(new Error(`${what} did not finish within ${ms / 1000} s`)), ms);
  });
  return Promise.race([promise, guard]).finally(() => clearTimeout(timer));
}

export async function runAll(options: { chromiumPath: string; webDir: string }) {
  const dist = resolve(options.webDir, 'dist');
  const artifactsDir = resolve(options.webDir, 'test-results');
  mkdirSync(artifactsDir, { recursive: true });
  const isRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  const browser = await chromium.launch({
    executablePath: options.chromiumPath,
    headless: true,
    args: [
      '--headless',
      '--disable-gpu',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      ...(isRoot ? ['--no-sandbox'] : []),
    ],
  });
  const { server, baseURL } = await serveStatic(dist);
  const binary = harnessPath(options.webDir);
  const shared = new HarnessProcess();
  let sharedHarness: Harness | null = null;
  const summary = { passed: 0, failed: 0, skipped: 0 };

  try {
    for (const t of tests) {
      const label = `${t.file} › ${t.name}`;
      if (t.harness && !binary) {
        summary.skipped += 1;
        console.log(`  skip  ${label} (no tivoro-harness built)`);
        continue;
      }
      const extras: HarnessProcess[] = [];
      const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, locale: 'zh-CN' });
      try {
        if (t.harness && !sharedHarness) sharedHarness = await shared.start(binary!, dist);
        const page = await context.newPage();
        const ctx: TestContext = {
          page,
          context,
          browser,
          baseURL,
          harness: sharedHarness as Harness,
          artifactsDir,
          startHarness: async (extraArgs) => {
            if (!binary) throw new SkipTest('no tivoro-harness built');
            const h = new HarnessProcess();
            extras.push(h);
            return h.start(binary, dist, extraArgs);
          },
        };
        await withTimeout(t.fn(ctx), t.timeoutMs, label);
        summary.passed += 1;
        console.log(`  ok    ${label}`);
      } catch (err) {
        if (err instanceof SkipTest) {
          summary.skipped += 1;
          console.log(`  skip  ${label} (${err.message})`);
          continue;
        }
        summary.failed += 1;
        console.log(`  FAIL  ${label}\n        ${err instanceof Error ? (err.stack ?? err.message) : String(err)}`);
      } finally {
        await context.close().catch(() => {});
        extras.forEach((h) => h.stop());
      }
    }
  } finally {
    shared.stop();
    server.close();
    await browser.close();
  }
  return summary;
}
