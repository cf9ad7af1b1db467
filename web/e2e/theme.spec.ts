// The page in light and dark theme, started through the page global exactly as the shell would
// provide it, and outside the shell.

import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { SkipTest, expect, test } from './framework';

const THEME_VARIABLES = [
  '--tv-bg', '--tv-bg-secondary', '--tv-border', '--tv-text', '--tv-text-muted', '--tv-hover',
  '--tv-active-bg', '--tv-active-text', '--tv-up', '--tv-down', '--tv-tabstrip-bg', '--tv-tab-hover-bg',
  '--tv-tab-divider', '--tv-tab-text', '--tv-tab-text-inactive', '--tv-tab-close-hover',
];

const STANDIN = join(dirname(fileURLToPath(import.meta.url)), 'fixtures', 'shell-standin.js');

/** Installs a stand-in page global answering the start-up commands, with the given theme. */
async function installShell(page: Page, theme: 'light' | 'dark') {
  await page.addInitScript({ content: `window.__standinTheme = ${JSON.stringify(theme)};` });
  await page.addInitScript({ path: STANDIN });
}

async function themeReading(page: Page) {
  return page.evaluate((names) => {
    const root = getComputedStyle(document.documentElement);
    return {
      dark: document.documentElement.classList.contains('dark'),
      root: getComputedStyle(document.getElementById('root')!).backgroundColor,
      vars: names.map((n) => root.getPropertyValue(n).trim()),
    };
  }, THEME_VARIABLES);
}

for (const theme of ['light', 'dark'] as const) {
  test(`the workspace in the ${theme} theme`, async ({ page, baseURL, artifactsDir }) => {
    await installShell(page, theme);
    if (theme === 'light') await page.emulateMedia({ colorScheme: 'dark' });
    await page.goto(baseURL);
    await page.locator('[data-watchlist-row="600519.SH"]').getByText('贵州茅台').waitFor();
    expect.equal(await page.title(), 'Solvane · 行情分析终端');
    const reading = await themeReading(page);
    expect.equal(reading.dark, theme === 'dark');
    expect.equal(reading.root, theme === 'dark' ? 'rgb(14, 17, 24)' : 'rgb(255, 255, 255)');
    expect.ok(reading.vars.every((v) => v !== ''), 'every theme variable is defined');
    await page.screenshot({ path: join(artifactsDir, `workspace-${theme}.png`) });
  });
}

test('switching the theme swaps the whole variable set at once', async ({ page, baseURL }) => {
  await installShell(page, 'light');
  await page.goto(baseURL);
  await page.locator('[data-watchlist-row="600519.SH"]').waitFor();
  const light = await themeReading(page);
  await page.getByTitle('切换深色主题').click();
  await page.getByTitle('切换浅色主题').waitFor();
  const dark = await themeReading(page);
  expect.equal(dark.dark, true);
  light.vars.forEach((value, i) => expect.notEqual(dark.vars[i], value, THEME_VARIABLES[i]));
});

test('outside the shell the page still starts and shows why it has no data', async ({ page, baseURL }) => {
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(baseURL);
  await page.getByTestId('workspace').waitFor();
  await page.getByText('当前不在桌面端运行').waitFor();
  expect.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), false);
  expect.deepEqual(errors, []);
});

test('against the real core the page shows the seeded watchlist and the core\'s candles', async ({ page, harness }) => {
  await page.goto(harness.baseURL);
  await page.locator('[data-watchlist-row="600519.SH"]').waitFor({ timeout: 30_000 });
  expect.equal(await page.locator('[data-watchlist-row]').count(), 8);
  const probe = await page.evaluate(`window.__TIVORO_SHELL__
    .invoke('get_candles', { thscode: '300750.SZ', timeframe: '1d', adjust: 'forward', forceRefresh: false })
    .then(function (r) { return 'ok:' + r.candles.length; }, function (e) { return 'error:' + e; })`);
  if (String(probe).includes('not built into this program')) throw new SkipTest('this core does not serve get_candles yet');
  // The chart view draws the bars on a canvas; before it exists the frame names the bar count.
  await page.waitForFunction(() => {
    const area = document.querySelector('[data-testid="chart-area"]');
    return !!area && (area.querySelector('canvas') !== null || /[1-9]\d* 根 K 线/.test(area.textContent ?? ''));
  }, undefined, { timeout: 30_000 });
}, { harness: true });
