// The workspace frame against the real core: the full frame, the keyboard rules of main and
// detached windows, detaching a tab by dragging it out of the strip, alert toasts, and the
// watchlist groups across reloads and windows.
//
// On Linux the command key of the shortcuts is Ctrl (the rules accept meta or control), so
// these tests press Control; one check presses Meta as well.

import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { expect, test, type Harness, type TestContext } from './framework';

const GROUPS_KEY = 'solvane_watchlists_v1';

async function openWorkspace(page: Page, url: string) {
  await page.goto(url);
  await page.locator('[data-watchlist-row="600519.SH"]').waitFor({ timeout: 30_000 });
  await page.evaluate(`window.__TIVORO_HARNESS__.eventsReady`);
}

/** The open search dialog's query (its field, or the stand-in's marker), or null while closed. */
function searchQuery(): string | null {
  const slot = document.querySelector('[data-testid="symbol-search-slot"]');
  if (slot) return slot.getAttribute('data-query');
  const field = document.querySelector<HTMLInputElement>('input[aria-label="股票代码或名称"]');
  return field ? field.value : null;
}

function searchClosed(): boolean {
  return !document.querySelector('[data-testid="symbol-search-slot"], input[aria-label="股票代码或名称"]');
}

/**
 * Answers the quote commands (candles, snapshot polls) with fixed data, so the frame tests do
 * not depend on the quote path; every other command reaches the real core.
 */
async function fixQuotes(context: BrowserContext) {
  const candles = Array.from({ length: 60 }, (_, i) => {
    const time = 1_700_000_000 + i * 86_400;
    const close = 200 + Math.sin(i / 6) * 8;
    return { time, date_ms: time * 1000, open: close - 1, high: close + 2, low: close - 2, close, volume: 1e6, turnover: 1e8 };
  });
  await context.route((url) => url.pathname === '/invoke/get_candles', async (route) => {
    const a = JSON.parse(route.request().postData() ?? '{}');
    const value = { thscode: a.thscode, timeframe: a.timeframe, adjust: a.adjust, source: 'demo', live_merged: false, note: null, candles };
    await route.fulfill({ contentType: 'application/json', body: JSON.stringify({ ok: true, value }) });
  });
  await context.route((url) => url.pathname === '/invoke/poll_snapshots_now', (route) =>
    route.fulfill({ contentType: 'application/json', body: JSON.stringify({ ok: true, value: [] }) }),
  );
}

/** A harness of the test's own over a fresh database, with the quote commands fixed. */
async function frameHarness({ context, startHarness }: TestContext): Promise<Harness> {
  const harness = await startHarness();
  await fixQuotes(context);
  return harness;
}

const tabCount = (page: Page) => page.locator('[role="tab"]').count();

async function waitForTabs(page: Page, n: number) {
  await page.waitForFunction((want) => document.querySelectorAll('[role="tab"]').length === want, n);
}

/** Replaces the shell's window close with a counter the test can read. */
async function recordWindowClose(page: Page) {
  await page.evaluate(`(function () {
    window.__closeCalls = 0;
    window.__TIVORO_SHELL__.closeWindow = function () { window.__closeCalls += 1; return Promise.resolve(); };
  })()`);
}

/** Opens a detached window on a copy of the main window's first tab through a handoff key. */
async function openDetached(context: BrowserContext, main: Page, harness: Harness): Promise<Page> {
  const key = `fuyao_detached_tab_${Date.now().toString(36)}_e2e01`;
  await main.evaluate(([k, store]) => {
    const saved = JSON.parse(localStorage.getItem(store) ?? '{}');
    localStorage.setItem(k, JSON.stringify(saved.tabs[0]));
  }, [key, 'fuyao_workspace_tabs_v1'] as const);
  const detached = await context.newPage();
  await openWorkspace(detached, `${harness.baseURL}?detachedTabKey=${key}`);
  return detached;
}

test('the full frame shows the tab strip, the toolbar and the watchlist of the real core', async ({ page, startHarness, artifactsDir }) => {
  const harness = await startHarness();
  await openWorkspace(page, harness.baseURL);
  await page.getByTestId('tab-strip').waitFor();
  await page.getByTestId('top-toolbar').waitFor();
  expect.equal(await page.locator('[data-watchlist-row]').count(), 8, 'the eight seeded watchlist rows');
  expect.equal(await tabCount(page), 1);
  // Once a quote has arrived the title also carries the day's change.
  expect.match(
    (await page.locator('[role="tab"][aria-selected="true"]').getAttribute('title')) ?? '',
    /^宁德时代 \(300750\) · 日( [+-]?\d+(\.\d+)?%)?$/,
  );
  expect.ok(await page.getByTitle('切换至天K线').isVisible());
  expect.ok(await page.getByTestId('bottom-bar').isVisible());
  expect.match((await page.getByTestId('bottom-bar').textContent()) ?? '', /\d\d:\d\d:\d\d UTC\+8/);
  // The default symbol's chart is part of the frame: wait until its bars have been answered.
  await page.getByText('正在加载行情...').waitFor({ state: 'detached', timeout: 30_000 });
  await page.locator('canvas').first().waitFor();
  await page.screenshot({ path: join(artifactsDir, 'workspace-frame.png') });
});

test('keyboard: Cmd+W in main and detached windows, "6" pre-fills search, Escape inside a field', async (ctx) => {
  const { page, context } = ctx;
  const harness = await frameHarness(ctx);
  await openWorkspace(page, harness.baseURL);
  await recordWindowClose(page);
  await page.locator('body').click({ position: { x: 700, y: 400 } });

  // Main window, one tab: Cmd+W does nothing (no close, the tab stays).
  await page.keyboard.press('Control+w');
  await page.keyboard.press('Meta+w');
  expect.equal(await tabCount(page), 1);
  expect.equal(await page.evaluate('window.__closeCalls'), 0);

  // Cmd+T duplicates the tab; Cmd+W with two tabs closes the active one; Cmd+Shift+T reopens it.
  await page.keyboard.press('Control+t');
  await waitForTabs(page, 2);
  await page.keyboard.press('Control+w');
  await waitForTabs(page, 1);
  await page.keyboard.press('Control+Shift+t');
  await waitForTabs(page, 2);

  // "6" on the chart opens search with "6" already typed; Escape in a text field closes it.
  await page.getByTitle('价格警报', { exact: true }).click();
  await page.locator('body').click({ position: { x: 700, y: 400 } });
  await page.keyboard.press('6');
  await page.waitForFunction(searchQuery, undefined).then((h) => h.jsonValue()).then((q) => expect.equal(q, '6'));
  const threshold = page.getByLabel('阈值');
  await threshold.focus();
  await page.keyboard.press('Escape');
  await page.waitForFunction(searchClosed);

  // Typing "6" or "0" inside a field types it and opens nothing; "/" there types too.
  await threshold.focus();
  await page.keyboard.type('60/');
  expect.ok(await page.evaluate(searchClosed));
  expect.equal(await threshold.inputValue(), '60');

  // "/" outside a field opens search with an empty query.
  await page.locator('body').click({ position: { x: 700, y: 400 } });
  await page.keyboard.press('/');
  await page.waitForFunction(() => {
    const slot = document.querySelector('[data-testid="symbol-search-slot"]');
    const field = document.querySelector<HTMLInputElement>('input[aria-label="股票代码或名称"]');
    return (slot?.getAttribute('data-query') ?? field?.value) === '';
  });
  await page.keyboard.press('Escape');
  await page.waitForFunction(searchClosed);

  // A detached window with its one tab closes itself on Cmd+W.
  const detached = await openDetached(context, page, harness);
  await recordWindowClose(detached);
  expect.equal(await tabCount(detached), 1);
  await detached.keyboard.press('Control+w');
  await detached.waitForFunction('window.__closeCalls === 1');
  // The handoff key was consumed, and the main window's stored tabs were not replaced.
  expect.equal(await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('fuyao_detached_tab_')).length), 0);
});

test('a tab released 41 px below the strip detaches, 40 px below does not', async (ctx) => {
  const { page } = ctx;
  const harness = await frameHarness(ctx);
  await openWorkspace(page, harness.baseURL);
  // The harness opens no windows; record the detach request and let it succeed.
  await page.evaluate(`(function () {
    window.__detachRequests = [];
    var shell = window.__TIVORO_SHELL__;
    var invoke = shell.invoke;
    shell.invoke = function (name, args) {
      if (name === 'open_detached_tab_window') { window.__detachRequests.push(args); return Promise.resolve(null); }
      return invoke.call(shell, name, args);
    };
  })()`);
  await page.getByTitle('新建标签页 (⌘T)').click();
  await waitForTabs(page, 2);
  const strip = (await page.getByTestId('tab-strip').boundingBox())!;
  const bottom = strip.y + strip.height;
  const tab = (await page.locator('[role="tab"]').nth(1).boundingBox())!;
  const x = tab.x + tab.width / 2;

  const dragTo = async (y: number) => {
    await page.mouse.move(x, tab.y + tab.height / 2);
    await page.mouse.down();
    await page.mouse.move(x, y - 20, { steps: 4 });
    await page.mouse.move(x, y);
    await page.mouse.up();
  };

  await dragTo(bottom + 40);
  expect.equal(await tabCount(page), 2);
  expect.deepEqual(await page.evaluate('window.__detachRequests.length'), 0);

  await dragTo(bottom + 41);
  await waitForTabs(page, 1);
  const requests = (await page.evaluate('window.__detachRequests')) as { tabStorageKey: string; x: number; y: number }[];
  expect.equal(requests.length, 1);
  expect.match(requests[0].tabStorageKey, /^fuyao_detached_tab_/);
  // The window opens under the pointer: screen x + pointer x - 180, screen y + pointer y - 24, at least 0.
  const screen = (await page.evaluate('[window.screenX, window.screenY]')) as number[];
  expect.equal(requests[0].x, Math.max(0, screen[0] + x - 180));
  expect.equal(requests[0].y, Math.max(0, screen[1] + bottom + 41 - 24));
});

test('an alerts-triggered event shows a toast in the main window only', async (ctx) => {
  const { page, context } = ctx;
  const harness = await frameHarness(ctx);
  await openWorkspace(page, harness.baseURL);
  const alert = {
    id: 'alt_1', symbol: '600519.SH', name: '贵州茅台', condition: 'price_above', threshold: 1500, note: '',
    enabled: true, triggered_at: null, created_at: 1,
  };
  // The core holds the same alert, so a window whose start-up load of the alerts answers after
  // the event still agrees with the event's list.
  await page.evaluate((a) => window.__TIVORO_SHELL__!.invoke('upsert_alert', { alert: a }), alert);
  const detached = await openDetached(context, page, harness);
  const payload = {
    triggered: [{ id: 'trg_1', alert_id: 'alt_1', symbol: '600519.SH', name: '贵州茅台', message: '最新价 1501.00 ≥ 1500', timestamp: 2 }],
    alerts: [alert],
  };
  await page.evaluate((body) => fetch('/__harness/emit/alerts-triggered', { method: 'POST', body: JSON.stringify(body) }), payload);

  const toast = page.getByTestId('alert-toasts');
  await toast.getByText('价格警报触发 · 贵州茅台 (600519)').waitFor();
  expect.ok(await toast.getByText('最新价 1501.00 ≥ 1500').isVisible());
  // The detached window took the alert list (its rail badge counts the enabled alert) but no toast.
  await detached.getByTestId('rail-alert-badge').waitFor();
  expect.equal(await detached.getByTestId('rail-alert-badge').textContent(), '1');
  expect.equal(await detached.getByTestId('alert-toasts').count(), 0);
  // Dismissing removes the toast.
  await toast.getByTitle('关闭').click();
  await toast.waitFor({ state: 'detached' });
});

test('groups survive a reload while get_watchlist answers late, and windows merge their groups', async (ctx) => {
  const { page, context } = ctx;
  const harness = await frameHarness(ctx);
  await openWorkspace(page, harness.baseURL);
  const createGroup = async (p: Page, name: string) => {
    await p.getByTitle('切换或新建自选表').click();
    await p.getByPlaceholder('新建自选表名称...').fill(name);
    await p.getByRole('button', { name: '创建' }).click();
  };
  const stored = (p: Page) =>
    p.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? 'null'), GROUPS_KEY) as Promise<{
      activeId: string;
      groups: { id: string; name: string; codes: string[] }[];
    }>;

  // A group "科技" holding 600519.SH, moved there from "自选表".
  await createGroup(page, '科技');
  await page.getByTitle('切换或新建自选表').click();
  await page.getByRole('menuitem', { name: /自选表/ }).click();
  await page.locator('[data-watchlist-row="600519.SH"]').click({ button: 'right' });
  await page.getByRole('menuitem', { name: '科技' }).click();
  const before = await stored(page);
  expect.deepEqual(before.groups.map((g) => [g.name, g.codes.length]), [['自选表', 7], ['科技', 1]]);

  // Reload with get_watchlist held back: while the page waits, the stored groups stay intact.
  let release!: () => void;
  const gate = new Promise<void>((done) => (release = done));
  let held = false;
  await page.route((url) => url.pathname === '/invoke/get_watchlist', async (route) => {
    held = true;
    await gate;
    await route.continue();
  });
  await page.reload();
  await page.getByTestId('watchlist-panel').waitFor();
  await page.waitForFunction(() => document.querySelectorAll('[data-watchlist-row]').length === 0);
  expect.ok(held, 'the watchlist request is being held');
  expect.deepEqual(await stored(page), before);
  release();
  await page.locator('[data-watchlist-row="000001.SZ"]').waitFor();
  expect.deepEqual((await stored(page)).groups, before.groups);
  await page.unroute((url) => url.pathname === '/invoke/get_watchlist');
  await page.getByTitle('切换或新建自选表').click();
  await page.getByRole('menuitem', { name: /科技/ }).click();
  await page.locator('[data-watchlist-row="600519.SH"]').waitFor();
  expect.equal(await page.locator('[data-watchlist-row]').count(), 1);

  // A second window adds a group; the first then adds one of its own without losing it.
  const other = await context.newPage();
  await openWorkspace(other, harness.baseURL);
  await createGroup(other, '港股');
  await createGroup(page, '美股');
  const names = (await stored(page)).groups.map((g) => g.name);
  expect.deepEqual(names, ['自选表', '科技', '港股', '美股']);
  // The first window's menu shows the other window's group (reloaded on the storage event).
  await page.getByTitle('切换或新建自选表').click();
  await page.getByRole('menuitem', { name: /港股/ }).waitFor();
}, { timeoutMs: 90_000 });
