// The page global of the loopback harness: commands reach the real core over fetch and events
// come back over the event stream, with the same answers and rejection texts as in the shell.

import type { Page } from 'playwright-core';
import { expect, test } from './framework';

interface PageGlobals {
  __TIVORO_SHELL__: {
    invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
    listen(event: string, handler: (payload: unknown) => void): () => void;
    appVersion(): Promise<string>;
  };
  __TIVORO_HARNESS__: { eventsReady: Promise<void> };
}

/** Calls a command in the page; gives the result, or the rejection value under `rejected`. */
async function invokeInPage(page: Page, name: string, args: Record<string, unknown> = {}) {
  return page.evaluate(
    async ([command, commandArgs]) => {
      const shell = (window as unknown as PageGlobals).__TIVORO_SHELL__;
      try {
        return { value: await shell.invoke(command, commandArgs) };
      } catch (rejected) {
        return { rejected };
      }
    },
    [name, args] as const,
  );
}

test('commands and events travel through the harness page global', async ({ page, startHarness }) => {
  const harness = await startHarness();
  await page.goto(harness.baseURL);
  await page.waitForFunction(() => typeof (window as unknown as Partial<PageGlobals>).__TIVORO_SHELL__ === 'object');

  // A fresh data directory answers the default settings view.
  const fresh = await invokeInPage(page, 'get_config');
  expect.deepEqual(fresh, {
    value: {
      has_api_key: false,
      api_key_preview: '',
      theme: 'light',
      default_symbol: '300750.SZ',
      color_scheme: 'intl',
      favorite_tools: ['rectangle', 'text_note', 'price_range', 'horizontal_line', 'fib_retracement', 'trend_line'],
      alert_webhook_url: '',
      data_source_policy: 'auto',
    },
  });

  // A write lands in the core's database and reads back.
  expect.deepEqual(await invokeInPage(page, 'save_theme', { theme: 'dark' }), { value: null });
  const after = (await invokeInPage(page, 'get_config')) as { value: { theme: string } };
  expect.equal(after.value.theme, 'dark');

  // Failures reject with the core's plain text.
  expect.deepEqual(await invokeInPage(page, 'save_api_key', {}), {
    rejected: 'command save_api_key missing required key apiKey',
  });
  expect.deepEqual(await invokeInPage(page, 'get_config ', {}), { rejected: 'Command get_config  not found' });

  // An event emitted by the core reaches the page's listener with its payload; an unlistened
  // handler hears nothing more.
  // Written as page source text: the test loader renames helpers inside compiled closures.
  const received = await page.evaluate(`(async () => {
    await window.__TIVORO_HARNESS__.eventsReady;
    const payloads = [];
    function emit(body) {
      return fetch('/__harness/emit/alerts-triggered', { method: 'POST', body: JSON.stringify(body) });
    }
    let stop = null;
    const first = new Promise(function (done) {
      stop = window.__TIVORO_SHELL__.listen('alerts-triggered', function (payload) {
        payloads.push(payload);
        done();
      });
    });
    await emit({ triggered: [{ id: 't1', name: '贵州茅台' }], alerts: [] });
    await first;
    stop();
    // A second listener proves the second event arrived while the first handler was gone.
    const second = new Promise(function (done) {
      window.__TIVORO_SHELL__.listen('alerts-triggered', function () { done(); });
    });
    await emit({ triggered: [], alerts: [] });
    await second;
    return payloads;
  })()`);
  expect.deepEqual(received, [{ triggered: [{ id: 't1', name: '贵州茅台' }], alerts: [] }]);

  const version = await page.evaluate(() => (window as unknown as PageGlobals).__TIVORO_SHELL__.appVersion());
  expect.equal(version, '0.1.0');
});
