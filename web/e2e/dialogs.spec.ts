// The dialogs against the real core: the settings dialog (health grid, disabled buttons, webhook
// and key saves, the version row through every update state), the symbol search (its 180 ms
// timing on a paused page clock, stale answers dropped, a double Enter), the compare dialog and
// the watchlist batch import. Each test runs its own harness, so saved settings and watchlist
// rows never reach other tests.
//
// A thin wrapper around the page's command global records every call and can hold one answer
// back or make one command fail; all other answers come from the core unchanged.

import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { expect, test } from './framework';

const RED = 'rgb(242, 54, 69)';
const GREEN = 'rgb(8, 153, 129)';

async function openWorkspace(page: Page, url: string) {
  await page.goto(url);
  await page.locator('[data-watchlist-row="600519.SH"]').waitFor({ timeout: 30_000 });
  await page.evaluate(`window.__TIVORO_HARNESS__.eventsReady`);
  await page.evaluate(`(function () {
    var shell = window.__TIVORO_SHELL__;
    var real = shell.invoke.bind(shell);
    window.__calls = [];
    window.__holdKeys = new Set();
    window.__held = {};
    window.__fail = {};
    shell.invoke = function (name, args) {
      window.__calls.push({ name: name, args: args });
      if (window.__fail[name]) return Promise.reject(window.__fail[name]);
      var answer = real(name, args);
      var key = name + '|' + (args.query !== undefined ? args.query : args.thscode);
      if (!window.__holdKeys.has(key)) return answer;
      window.__holdKeys.delete(key);
      return new Promise(function (done, fail) {
        window.__held[key] = function () { answer.then(done, fail); return answer.then(function () {}, function () {}); };
      });
    };
  })()`);
}

/** The recorded calls of one command, optionally only those whose argument `field` is `value`. */
const callsOf = (page: Page, name: string, field?: string, value?: string) =>
  page.evaluate(
    ([n, f, v]) =>
      (window as unknown as { __calls: { name: string; args: Record<string, unknown> }[] }).__calls.filter(
        (c) => c.name === n && (f === undefined || c.args[f] === v),
      ).length,
    [name, field, value] as const,
  );
const hold = (page: Page, key: string) =>
  page.evaluate((k) => (window as unknown as { __holdKeys: Set<string> }).__holdKeys.add(k) && undefined, key);
const release = (page: Page, key: string) =>
  page.evaluate((k) => (window as unknown as { __held: Record<string, () => Promise<void>> }).__held[k](), key);
const failNext = (page: Page, name: string, text: string | null) =>
  page.evaluate(([n, t]) => {
    (window as unknown as { __fail: Record<string, string | null> }).__fail[n] = t;
  }, [name, text] as const);

/** Lets the page finish the work already queued (answers and renders), without page timers. */
const settle = (page: Page) =>
  page.evaluate(async () => {
    for (let i = 0; i < 3; i += 1) {
      await new Promise((done) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => done(null);
        channel.port2.postMessage(0);
      });
    }
  });

/** Waits until the rows of the dialog `testId` are exactly `thscodes`, in order. */
const waitForRows = (page: Page, testId: string, thscodes: string[]) =>
  page.waitForFunction(
    ([id, want]) =>
      JSON.stringify([...document.querySelectorAll(`[data-testid="${id}"] [role="option"], [data-testid="${id}"] [role="button"][data-thscode]`)].map((e) => e.getAttribute('data-thscode'))) ===
      JSON.stringify(want),
    [testId, thscodes] as const,
  );

async function pressOnChart(page: Page, key: string) {
  await page.locator('body').click({ position: { x: 700, y: 400 } });
  await page.keyboard.press(key);
}

test('settings: health grid of available and cooling providers, buttons, saves and their failures', async ({ page, startHarness, artifactsDir }) => {
  const h = await startHarness();
  await openWorkspace(page, h.baseURL);
  // Two failed requests put the A-share scopes of the refused services into their cool-down.
  await page.evaluate(async () => {
    const shell = window.__TIVORO_SHELL__!;
    for (let i = 0; i < 2; i += 1) {
      await shell.invoke('get_candles', { thscode: '601318.SH', timeframe: '1d', adjust: 'forward', forceRefresh: true });
    }
  });

  await page.getByTitle(/^设置（/).click();
  const dialog = page.getByTestId('settings-modal');
  const cooling = dialog.locator('[data-provider="tencent:cn"]');
  await cooling.waitFor();
  expect.equal(await cooling.locator('span').nth(1).textContent(), '腾讯行情 (CN)');
  const coolingStatus = cooling.locator('[data-status]');
  expect.match((await coolingStatus.textContent()) ?? '', /^熔断 \d+s$/);
  expect.equal(await coolingStatus.evaluate((el) => getComputedStyle(el).color), RED);
  expect.equal(await cooling.locator('[data-dot]').getAttribute('data-dot'), '#f23645');
  expect.match((await cooling.getAttribute('title')) ?? '', /腾讯/);
  const idle = dialog.locator('[data-provider="binance"]');
  expect.equal(await idle.locator('[data-status]').textContent(), '待命');
  expect.equal(await idle.locator('[data-dot]').getAttribute('data-dot'), '#089981');
  expect.equal(await idle.getAttribute('title'), 'Binance 加密 运行正常');

  // Empty fields: the key save and the webhook test are disabled, the key test is not.
  const saveKey = dialog.getByRole('button', { name: '保存并刷新行情' });
  const testWebhook = dialog.getByRole('button', { name: '测试', exact: true });
  const saveWebhook = dialog.getByRole('button', { name: '保存', exact: true });
  expect.ok(await saveKey.isDisabled());
  expect.ok(await testWebhook.isDisabled());
  expect.ok(await dialog.getByRole('button', { name: '测试扶摇连通性' }).isEnabled());

  // The key test without a key tests the stored one: the core answers that none is set.
  await dialog.getByRole('button', { name: '测试扶摇连通性' }).click();
  await dialog.locator('[data-testid="key-result"][data-ok="false"]').waitFor();
  expect.deepEqual(
    await page.evaluate(() => (window as unknown as { __calls: { name: string; args: unknown }[] }).__calls.filter((c) => c.name === 'test_fuyao_connection').map((c) => c.args)),
    [{ apiKey: null }],
  );

  // An empty address saves and clears the webhook.
  await saveWebhook.click();
  const webhookResult = dialog.getByTestId('webhook-result');
  await webhookResult.waitFor();
  expect.equal(await webhookResult.textContent(), '已清除 Webhook 配置');
  expect.equal(await webhookResult.getAttribute('data-ok'), 'true');

  await dialog.getByLabel('Webhook 地址').fill('  http://127.0.0.1:9/hook  ');
  expect.ok(await testWebhook.isEnabled());
  await saveWebhook.click();
  await dialog.getByText('Webhook 地址已保存').waitFor();
  const stored = await page.evaluate(() => window.__TIVORO_SHELL__!.invoke('get_config', {}));
  expect.equal((stored as { alert_webhook_url: string }).alert_webhook_url, 'http://127.0.0.1:9/hook');

  // A failed save shows its error, never the saved text.
  await failNext(page, 'save_alert_webhook', '数据库写入失败: disk I/O error');
  await saveWebhook.click();
  await dialog.locator('[data-testid="webhook-result"][data-ok="false"]').waitFor();
  expect.equal(await webhookResult.textContent(), '数据库写入失败: disk I/O error');
  await failNext(page, 'save_alert_webhook', null);

  // A failed key save keeps the dialog and the typed key, and says why.
  await dialog.locator('#settings-api-key').fill('fy-test-key-123456');
  expect.ok(await saveKey.isEnabled());
  await failNext(page, 'save_api_key', '数据库写入失败: disk I/O error');
  await saveKey.click();
  await dialog.getByTestId('key-result').getByText('数据库写入失败: disk I/O error').waitFor();
  expect.equal(await dialog.locator('#settings-api-key').inputValue(), 'fy-test-key-123456');
  expect.ok(await dialog.isVisible());
  await page.screenshot({ path: join(artifactsDir, 'dialog-settings.png') });

  // The reset clears every cool-down.
  await dialog.getByRole('button', { name: '重置熔断' }).click();
  await dialog.locator('[data-provider="binance"]').waitFor();
  await page.waitForFunction(() =>
    [...document.querySelectorAll('[data-testid="settings-modal"] [data-status]')].every((el) => !el.textContent?.startsWith('熔断')),
  );

  // A successful key save closes the dialog and shows the masked key next time.
  await failNext(page, 'save_api_key', null);
  await saveKey.click();
  await dialog.waitFor({ state: 'detached' });
  const view = (await page.evaluate(() => window.__TIVORO_SHELL__!.invoke('get_config', {}))) as { has_api_key: boolean; api_key_preview: string };
  expect.ok(view.has_api_key);
  expect.ok(!view.api_key_preview.includes('test-key'));
  await page.getByTitle(/^设置（/).click();
  await page.getByTestId('key-state').getByText(`已保存: ${view.api_key_preview}`).waitFor();
}, { timeoutMs: 45_000 });

test('settings: the version row through every state of the update check, and the ready notice', async ({ page, startHarness, artifactsDir }) => {
  const h = await startHarness();
  await page.addInitScript(`(function () {
    window.__updates = [];
    window.__restarts = 0;
    var patch = function () {
      var shell = window.__TIVORO_SHELL__;
      if (!shell) return false;
      shell.checkUpdate = function () {
        return new Promise(function (done, fail) { window.__updates.push({ done: done, fail: fail }); });
      };
      shell.downloadAndInstallUpdate = function (onEvent) {
        window.__emit = onEvent;
        return new Promise(function (done) { window.__installed = done; });
      };
      shell.restart = function () { window.__restarts += 1; return Promise.resolve(); };
      return true;
    };
    if (!patch()) document.addEventListener('DOMContentLoaded', patch);
  })()`);
  await openWorkspace(page, h.baseURL);
  const pending = () => page.evaluate(() => (window as unknown as { __updates: unknown[] }).__updates.length);
  const answer = (how: string) =>
    page.evaluate((code) => {
      const w = window as unknown as { __updates: { done(v: unknown): void; fail(e: unknown): void }[] };
      const next = w.__updates.shift()!;
      // eslint-disable-next-line no-new-func
      new Function('next', code)(next);
    }, how);

  await page.getByTitle(/^设置（/).click();
  const dialog = page.getByTestId('settings-modal');
  const line = dialog.getByTestId('version-line');
  const button = dialog.getByTestId('version-row').getByRole('button');
  await dialog.getByTestId('version-row').getByText('v0.1.0', { exact: true }).waitFor();

  // The automatic check, 3 s after start: checking, then idle when nothing is new.
  await page.waitForFunction(() => (window as unknown as { __updates: unknown[] }).__updates.length === 1);
  expect.equal(await line.textContent(), '正在检查更新...');
  expect.ok(await button.isDisabled());
  await answer('next.done(null)');
  await dialog.getByText('点击右侧按钮检查是否有可用更新').waitFor();

  // Manual checks: up to date; a failure with its message.
  await button.click();
  await page.waitForFunction(() => (window as unknown as { __updates: unknown[] }).__updates.length === 1);
  await answer('next.done(null)');
  await dialog.getByText('当前已是最新版本').waitFor();
  await button.click();
  await page.waitForFunction(() => (window as unknown as { __updates: unknown[] }).__updates.length === 1);
  await answer("next.fail(new Error('更新清单签名无效'))");
  await dialog.getByText('更新清单签名无效').waitFor();
  expect.equal(await line.evaluate((el) => getComputedStyle(el).color), RED);

  // An update: downloading with progress, then ready with the restart button and the notice.
  await button.click();
  await page.waitForFunction(() => (window as unknown as { __updates: unknown[] }).__updates.length === 1);
  await answer("next.done({ version: '9.9.9' })");
  await dialog.getByText('正在下载新版本 v9.9.9 (0%)...').waitFor();
  expect.equal(await button.textContent(), '下载中');
  expect.ok(await button.isDisabled());
  await page.evaluate(() => {
    const emit = (window as unknown as { __emit(e: unknown): void }).__emit;
    emit({ event: 'Started', data: { contentLength: 1000 } });
    emit({ event: 'Progress', data: { chunkLength: 420 } });
  });
  await dialog.getByText('正在下载新版本 v9.9.9 (42%)...').waitFor();
  await page.evaluate(() => (window as unknown as { __installed(): void }).__installed());
  await dialog.getByText('新版本 v9.9.9 已下载就绪，重启即可生效').waitFor();
  expect.equal(await line.evaluate((el) => getComputedStyle(el).color), GREEN);
  const notice = page.getByTestId('update-ready-notice');
  expect.equal(await notice.textContent(), '新版本 v9.9.9 已就绪，下次重启自动生效立即重启✕');
  await page.screenshot({ path: join(artifactsDir, 'dialog-settings-update-ready.png') });

  await dialog.getByRole('button', { name: '立即重启' }).click();
  expect.equal(await page.evaluate('window.__restarts'), 1);
  // The notice stands under the dialog's layer; once the dialog is closed it can be dismissed,
  // and the dialog still offers the restart.
  await dialog.getByRole('button', { name: '取消' }).click();
  await notice.getByTitle('稍后重启').click();
  await notice.waitFor({ state: 'detached' });
  await page.getByTitle(/^设置（/).click();
  await dialog.getByText('新版本 v9.9.9 已下载就绪，重启即可生效').waitFor();
  expect.equal(await button.textContent(), '立即重启');
  expect.equal(await pending(), 0);
}, { timeoutMs: 45_000 });

test('search: one search 180 ms after typing, stale answers dropped, a double Enter opens one symbol', async ({ page, startHarness, artifactsDir }) => {
  const h = await startHarness();
  await page.clock.install();
  await openWorkspace(page, h.baseURL);
  await pressOnChart(page, '/');
  const dialog = page.getByTestId('symbol-search');
  await dialog.waitFor();
  const input = dialog.getByLabel('股票代码或名称');
  // The opening searches the empty query; from then on time moves only when the test says so.
  await page.waitForFunction(() =>
    (window as unknown as { __calls: { name: string; args: { query?: string } }[] }).__calls.some((c) => c.name === 'search_tickers' && c.args.query === ''),
  );
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 100);
  await page.clock.runFor(100);
  expect.ok(await input.evaluate((el) => el === document.activeElement));
  expect.equal(await callsOf(page, 'search_tickers', 'query', ''), 1);

  // Typing searches once, 180 ms after the last change.
  await input.pressSequentially('600519');
  await page.clock.runFor(179);
  expect.equal(await callsOf(page, 'search_tickers', 'query', '600519'), 0);
  await page.clock.runFor(1);
  expect.equal(await callsOf(page, 'search_tickers', 'query', '600519'), 1);
  expect.equal(await callsOf(page, 'search_tickers'), 2);
  await waitForRows(page, 'symbol-search', ['600519.SH']);
  await dialog.getByText('共 1 条', { exact: true }).waitFor();
  await page.screenshot({ path: join(artifactsDir, 'dialog-symbol-search.png') });

  // An older search answering after a newer query does not replace the newer results.
  await hold(page, 'search_tickers|300750');
  await input.fill('300750');
  await page.clock.runFor(180);
  await input.fill('510300');
  await page.clock.runFor(180);
  await waitForRows(page, 'symbol-search', ['510300.SH']);
  await release(page, 'search_tickers|300750');
  await settle(page);
  await waitForRows(page, 'symbol-search', ['510300.SH']);
  expect.equal(await dialog.locator('[data-thscode="300750.SZ"]').count(), 0);

  // Enter within 180 ms searches at once (the name is preferred); a second Enter adds nothing.
  await hold(page, 'search_tickers|贵州茅台');
  await input.fill('贵州茅台');
  await input.press('Enter');
  await input.press('Enter');
  await release(page, 'search_tickers|贵州茅台');
  await dialog.waitFor({ state: 'detached' });
  await page.clock.runFor(1000);
  expect.equal(await callsOf(page, 'search_tickers', 'query', '贵州茅台'), 1);
  await page.waitForFunction(() =>
    (window as unknown as { __calls: { name: string; args: { thscode?: string } }[] }).__calls.some(
      (c) => c.name === 'set_chart_context' && c.args.thscode === '600519.SH',
    ),
  );
  expect.equal(await callsOf(page, 'set_chart_context', 'thscode', '600519.SH'), 1);
  expect.match((await page.locator('[role="tab"][aria-selected="true"]').getAttribute('title')) ?? '', /^贵州茅台 \(600519\) · 日/);
}, { timeoutMs: 45_000 });

test('compare: a double click adds the instrument once; the active symbol is never listed', async ({ page, startHarness, artifactsDir }) => {
  const h = await startHarness();
  await openWorkspace(page, h.baseURL);
  await page.getByTitle('叠加品种对比（自动切换百分比坐标）').click();
  const dialog = page.getByTestId('compare-symbol');
  const input = dialog.getByLabel('对比品种代码或名称');
  await hold(page, 'search_tickers|300750');
  await input.fill('300750');
  await page.waitForFunction(() => 'search_tickers|300750' in (window as unknown as { __held: object }).__held);
  await release(page, 'search_tickers|300750');
  await settle(page);
  expect.equal(await dialog.locator('[data-thscode]').count(), 0);

  await input.fill('600519');
  const row = dialog.locator('[role="button"][data-thscode="600519.SH"]');
  await waitForRows(page, 'compare-symbol', ['600519.SH']);
  await hold(page, 'get_candles|600519.SH');
  await row.dblclick();
  await row.getByText('加载中...').waitFor();
  await release(page, 'get_candles|600519.SH');
  await row.getByText('已叠加').waitFor();
  const chips = dialog.getByTestId('compare-overlays').locator('[data-thscode]');
  expect.equal(await chips.count(), 1);
  expect.equal(await callsOf(page, 'get_candles', 'thscode', '600519.SH'), 1);
  await row.click();
  expect.equal(await callsOf(page, 'get_candles', 'thscode', '600519.SH'), 1);
  await page.screenshot({ path: join(artifactsDir, 'dialog-compare.png') });

  // Removing the last overlay from the chip bar.
  await chips.first().getByTitle('移除对比').click();
  await dialog.getByTestId('compare-overlays').waitFor({ state: 'detached' });
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
}, { timeoutMs: 45_000 });

test('batch import: pasted text becomes chips, and only new codes reach the watchlist', async ({ page, startHarness, artifactsDir }) => {
  const h = await startHarness();
  await openWorkspace(page, h.baseURL);
  await page.getByTitle('批量添加自选股（自动提取 6 位代码并去重）').click();
  const dialog = page.getByTestId('watchlist-batch-import');
  const field = dialog.getByLabel('批量代码文本');
  await field.fill('今日关注：贵州茅台 600519.SH、平安银行 000001，腾讯 700.hk，苹果 aapl.us，沪深300ETF 510300，重复 SH600519');
  const chips = dialog.getByTestId('batch-chips').locator('[data-thscode]');
  expect.deepEqual(await chips.evaluateAll((els) => els.map((e) => e.getAttribute('data-thscode'))), [
    '00700.HK', 'AAPL.US', '600519.SH', '000001.SZ', '510300.SH',
  ]);
  await dialog.getByText('已自动去重 1 项').waitFor();
  await dialog.getByText('已有 2 项在自选').waitFor();
  expect.equal(await dialog.locator('[data-thscode="600519.SH"]').getAttribute('title'), '已在自选股中，导入时将自动跳过');

  await dialog.locator('[data-thscode="AAPL.US"]').getByTitle('移除此代码').click();
  const importButton = dialog.getByRole('button', { name: '批量添加 (2)' });
  await importButton.waitFor();
  await page.screenshot({ path: join(artifactsDir, 'dialog-batch-import.png') });

  await field.press('Control+Enter');
  await dialog.waitFor({ state: 'detached' });
  await page.locator('[data-watchlist-row="510300.SH"]').waitFor();
  const saved = (await page.evaluate(() => window.__TIVORO_SHELL__!.invoke('get_watchlist', {}))) as { thscode: string }[];
  expect.deepEqual(saved.map((r) => r.thscode).slice(8), ['00700.HK', '510300.SH']);
  expect.equal(saved.length, 10);
}, { timeoutMs: 45_000 });
