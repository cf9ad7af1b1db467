// The chart view against the real core through the loopback harness: the seven chart styles,
// range presets read through the registered range getter, a live bar from the core's event
// stream, wheel input over the price axis, the legend and the Option shortcuts. Series are
// handed to the page's store as a finished candle load would leave them.

import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { expect, test } from './framework';
import { dailySeries, type FixtureCandle } from './fixtures/chartSeries';

const UP = [8, 153, 129]; // #089981, rising in the default colour scheme
const DOWN = [242, 54, 69]; // #f23645
const LINE = [41, 98, 255]; // #2962ff

async function openChartPage(page: Page, baseURL: string, candles: FixtureCandle[]) {
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${baseURL}chart-test.html`);
  await page.waitForFunction(() => !!window.__chartTest?.core()?.chartRef.current);
  await page.evaluate((list) => window.__chartTest!.load(list), candles);
  await page.waitForFunction((n) => window.__chartTest!.core()?.mainSeriesRef.current?.data().length === n, candles.length);
  return errors;
}

/** Resolves after two animation frames, by which the kit has painted what it was given. */
const painted = (page: Page) =>
  page.evaluate('new Promise(function (done) { requestAnimationFrame(function () { requestAnimationFrame(done); }); })');

/** Pixels of the chart's own screenshot within 3 levels of each colour. */
async function colourCounts(page: Page): Promise<{ up: number; down: number; line: number }> {
  return page.evaluate(`(function () {
    var canvas = window.__chartTest.core().chartRef.current.takeScreenshot();
    var data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    var targets = { up: ${JSON.stringify(UP)}, down: ${JSON.stringify(DOWN)}, line: ${JSON.stringify(LINE)} };
    var counts = { up: 0, down: 0, line: 0 };
    for (var i = 0; i < data.length; i += 4) {
      for (var name in targets) {
        var c = targets[name];
        if (Math.abs(data[i] - c[0]) <= 3 && Math.abs(data[i + 1] - c[1]) <= 3 && Math.abs(data[i + 2] - c[2]) <= 3) counts[name] += 1;
      }
    }
    return counts;
  })()`);
}

const visibleRange = (page: Page) => page.evaluate(() => window.__chartTest!.readVisibleRange());

/** The visible range once the view has taken the expected one (the last read otherwise). */
async function settledRange(page: Page, expected: { from: number; to: number }) {
  await page
    .waitForFunction(
      (want) => {
        const r = window.__chartTest!.readVisibleRange();
        return !!r && r.from === want.from && r.to === want.to;
      },
      expected,
      { timeout: 3000 },
    )
    .catch(() => {});
  return visibleRange(page);
}

test('each of the seven chart styles draws the series', async ({ page, harness, artifactsDir }) => {
  const candles = dailySeries(100);
  const errors = await openChartPage(page, harness.baseURL, candles);
  const styles = [
    { id: 'candles', kind: 'Candlestick' },
    { id: 'hollow', kind: 'Candlestick' },
    { id: 'bars', kind: 'Bar' },
    { id: 'heikin_ashi', kind: 'Candlestick' },
    { id: 'line', kind: 'Line' },
    { id: 'area', kind: 'Area' },
    { id: 'baseline', kind: 'Baseline' },
  ] as const;
  const counts: Record<string, { up: number; down: number; line: number }> = {};
  for (const style of styles) {
    await page.evaluate((id) => window.__chartTest!.store.getState().setChartStyle(id), style.id);
    await page.waitForFunction((kind) => window.__chartTest!.core()?.mainSeriesRef.current?.seriesType() === kind, style.kind);
    await painted(page);
    counts[style.id] = await colourCounts(page);
    await page.getByTestId('chart-view').screenshot({ path: join(artifactsDir, `chart-style-${style.id}.png`) });
    expect.equal(
      await page.evaluate(() => window.__chartTest!.core()!.mainSeriesRef.current!.data().length),
      100,
      `${style.id} carries every bar`,
    );
  }
  for (const id of ['candles', 'hollow', 'bars', 'heikin_ashi', 'baseline']) {
    expect.ok(counts[id].up > 50 && counts[id].down > 50, `${id} draws rising and falling parts: ${JSON.stringify(counts[id])}`);
  }
  for (const id of ['line', 'area']) expect.ok(counts[id].line > 200, `${id} draws the close line: ${JSON.stringify(counts[id])}`);
  // Hollow candles leave the rising bodies empty: far fewer rising pixels than filled candles.
  expect.ok(counts.hollow.up * 2 < counts.candles.up, `hollow ${counts.hollow.up} vs filled ${counts.candles.up}`);

  // Heikin-Ashi draws the transformed bars, not the candles: the first open is (open + close) / 2.
  await page.evaluate(() => window.__chartTest!.store.getState().setChartStyle('heikin_ashi'));
  await page.waitForFunction(() => window.__chartTest!.core()?.mainSeriesRef.current?.seriesType() === 'Candlestick');
  const first = (await page.evaluate(() => window.__chartTest!.core()!.mainSeriesRef.current!.data()[0])) as { open: number };
  expect.ok(Math.abs(first.open - (candles[0].open + candles[0].close) / 2) < 1e-9);
  // Once the core's transformed list arrives it replaces the computed bars, the first included.
  const transformed = candles.map((c) => ({ ...c, open: c.open + 1, high: c.high + 1 }));
  await page.evaluate((list) => window.__chartTest!.store.setState({ transformedCandles: list }), transformed);
  await page.waitForFunction(
    (open) => (window.__chartTest!.core()!.mainSeriesRef.current!.data()[0] as { open: number }).open === open,
    transformed[0].open,
  );

  // The dark theme repaints the chart's background.
  await page.evaluate(() => window.__chartTest!.store.getState().setTheme('dark'));
  await page.waitForFunction(() => window.__chartTest!.core()!.chartRef.current!.options().layout.textColor === '#dfe3ec');
  await painted(page);
  const darkShare = (await page.evaluate(`(function () {
    var canvas = window.__chartTest.core().chartRef.current.takeScreenshot();
    var data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    var dark = 0;
    for (var i = 0; i < data.length; i += 4) if (data[i] === 14 && data[i + 1] === 17 && data[i + 2] === 24) dark += 1;
    return dark / (data.length / 4);
  })()`)) as number;
  expect.ok(darkShare > 0.5, `most of the chart shows the dark background: ${darkShare}`);
  await page.getByTestId('chart-view').screenshot({ path: join(artifactsDir, 'chart-style-heikin_ashi-dark.png') });
  expect.deepEqual(errors, []);
}, { harness: true });

test('range presets place the view by logical index, read back through the registered getter', async ({ page, harness }) => {
  await openChartPage(page, harness.baseURL, dailySeries(100));
  const rows: { preset: string; range: { from: number; to: number } }[] = [
    { preset: '1M', range: { from: 78, to: 106 } },
    { preset: '1D', range: { from: 90, to: 106 } },
    { preset: '1Y', range: { from: 0, to: 106 } },
    { preset: 'unknown', range: { from: 0, to: 106 } },
  ];
  for (const row of rows) {
    await page.evaluate((preset) => window.__chartTest!.store.getState().requestRange(preset), row.preset);
    expect.deepEqual(await settledRange(page, row.range), row.range, row.preset);
  }
  // Asking for the same preset again is a new request and moves the view back.
  await page.evaluate(() => window.__chartTest!.core()!.chartRef.current!.timeScale().setVisibleLogicalRange({ from: 10, to: 30 }));
  await page.evaluate(() => window.__chartTest!.store.getState().requestRange('1M'));
  expect.deepEqual(await settledRange(page, { from: 78, to: 106 }), { from: 78, to: 106 });

  await page.evaluate(() => window.__chartTest!.store.getState().requestRange('ALL'));
  await page.waitForFunction(() => window.__chartTest!.readVisibleRange()!.from < 78);
  // Fitting shows every bar plus the chart's right offset of 8 bars.
  const all = (await visibleRange(page))!;
  expect.ok(Math.abs(all.from) < 0.5 && Math.abs(all.to - 107) < 0.5, `ALL fits the bars: ${JSON.stringify(all)}`);
}, { harness: true });

test('a live bar from the core updates the last point instead of resetting the series', async ({ page, harness }) => {
  const candles = dailySeries(100);
  const errors = await openChartPage(page, harness.baseURL, candles);
  await page.evaluate(`(async function () {
    await window.__TIVORO_HARNESS__.eventsReady;
    var core = window.__chartTest.core();
    var calls = { mainUpdate: 0, mainSetData: 0, volumeUpdate: 0, volumeSetData: 0 };
    window.__seriesCalls = calls;
    [['main', core.mainSeriesRef.current], ['volume', core.volumeSeriesRef.current]].forEach(function (pair) {
      var series = pair[1];
      var update = series.update.bind(series);
      var setData = series.setData.bind(series);
      series.update = function (p) { calls[pair[0] + 'Update'] += 1; return update(p); };
      series.setData = function (d) { calls[pair[0] + 'SetData'] += 1; return setData(d); };
    });
  })()`);
  const last = candles[candles.length - 1];
  const emit = (candle: FixtureCandle) =>
    page.evaluate(
      (payload) => fetch('/__harness/emit/live-bar-updated', { method: 'POST', body: JSON.stringify(payload) }).then(() => undefined),
      { thscode: '600519.SH', timeframe: '1d', adjust: 'forward', candle, is_new_bar: false },
    );

  // A tick on the last bar replaces it in place.
  const replaced = { ...last, close: last.close + 12.34, high: last.high + 13, volume: last.volume + 5000 };
  await emit(replaced);
  await page.waitForFunction(
    (close) => (window.__chartTest!.core()!.mainSeriesRef.current!.data().at(-1) as { close: number }).close === close,
    replaced.close,
  );
  // A new bar is appended, again as one point.
  const next = { ...replaced, time: last.time + 86_400, date_ms: (last.time + 86_400) * 1000, open: replaced.close, close: replaced.close - 3 };
  await emit(next);
  await page.waitForFunction(() => window.__chartTest!.core()!.mainSeriesRef.current!.data().length === 101);
  expect.deepEqual(await page.evaluate('window.__seriesCalls'), { mainUpdate: 2, mainSetData: 0, volumeUpdate: 2, volumeSetData: 0 });

  // The legend follows the newest bar and now marks the data as live-merged.
  await page.getByTestId('legend-bar').getByText(`收=${next.close.toFixed(2)}`).waitFor();
  expect.equal(await page.getByTestId('legend-source').innerText(), '腾讯行情 · 含实时');
  expect.deepEqual(errors, []);
}, { harness: true });

test('a wheel over the price axis leaves the time range alone; over the plot it zooms', async ({ page, harness }) => {
  await openChartPage(page, harness.baseURL, dailySeries(300));
  const box = (await page.getByTestId('chart-container').boundingBox())!;
  await painted(page);
  const before = (await visibleRange(page))!;
  expect.ok(before.to - before.from < 200, `the view starts on the newest bars: ${JSON.stringify(before)}`);

  await page.mouse.move(box.x + box.width - 20, box.y + box.height / 2);
  await page.mouse.wheel(0, 300);
  await painted(page);
  await painted(page);
  expect.deepEqual(await visibleRange(page), before);

  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.wheel(0, 300);
  await page.waitForFunction(
    (width) => {
      const r = window.__chartTest!.readVisibleRange();
      return !!r && r.to - r.from > width + 10;
    },
    before.to - before.from,
  );
}, { harness: true });

test('the legend shows the hovered bar and the Option shortcuts switch the price scale', async ({ page, harness }) => {
  const candles = dailySeries(60);
  await openChartPage(page, harness.baseURL, candles);
  const last = candles[candles.length - 1];
  const bar = page.getByTestId('legend-bar');
  expect.ok((await bar.innerText()).includes(`收=${last.close.toFixed(2)}`));
  expect.equal(await page.getByTestId('legend-instrument').innerText(), '贵州茅台 · 1天 · SSE');

  // Hover the bar at logical index 30.
  const x = (await page.evaluate(() => window.__chartTest!.core()!.chartRef.current!.timeScale().logicalToCoordinate(30 as never)))!;
  const box = (await page.getByTestId('chart-container').boundingBox())!;
  await page.mouse.move(box.x + x, box.y + box.height / 2);
  const hovered = candles[30];
  await bar.getByText(`收=${hovered.close.toFixed(2)}`).waitFor();
  const change = hovered.close - candles[29].close;
  expect.ok((await page.getByTestId('legend-change').innerText()).startsWith(`${change >= 0 ? '+' : ''}${change.toFixed(2)} (`));
  // Leaving the chart returns to the last bar.
  await page.mouse.move(box.x + box.width / 2, box.y - 5 > 0 ? box.y - 5 : 0);
  await page.evaluate(() => window.__chartTest!.store.getState().setHoveredBar(null));
  await bar.getByText(`收=${last.close.toFixed(2)}`).waitFor();

  const mode = () => page.evaluate(() => window.__chartTest!.store.getState().priceScaleMode);
  const steps: { key: string; mode: string; toast: string }[] = [
    { key: 'Alt+KeyP', mode: 'percent', toast: '已切换为百分比坐标' },
    { key: 'Alt+KeyL', mode: 'log', toast: '已切换为对数坐标' },
    { key: 'Alt+KeyP', mode: 'percent', toast: '已切换为百分比坐标' },
    { key: 'Alt+KeyP', mode: 'normal', toast: '已切换为常规坐标' },
  ];
  for (const step of steps) {
    await page.keyboard.press(step.key);
    expect.equal(await mode(), step.mode, step.key);
    await page.getByTestId('chart-toast').getByText(step.toast).waitFor();
  }
  const scaleMode = await page.evaluate(() => window.__chartTest!.core()!.chartRef.current!.priceScale('right').options().mode);
  expect.equal(scaleMode, 0);

  // Option+R resets a zoomed view to the whole short series.
  await page.evaluate(() => window.__chartTest!.core()!.chartRef.current!.timeScale().setVisibleLogicalRange({ from: 40, to: 50 }));
  await page.keyboard.press('Alt+KeyR');
  await page.getByTestId('chart-toast').getByText('已重置图表视图').waitFor();
  // The kit may apply the fit on a later frame than the toast shows.
  await page
    .waitForFunction(() => {
      const r = window.__chartTest!.readVisibleRange();
      return !!r && Math.abs(r.from) < 0.5 && r.to > 59;
    }, undefined, { timeout: 3000 })
    .catch(() => undefined);
  const reset = (await visibleRange(page))!;
  expect.ok(Math.abs(reset.from) < 0.5 && reset.to > 59, `reset fits the series: ${JSON.stringify(reset)}`);

  // Option+A sets an alert at the last close, opens the alerts panel and says so.
  await page.mouse.move(box.x + box.width / 2, 2);
  await page.evaluate(() => window.__chartTest!.store.getState().setHoveredBar(null));
  await page.keyboard.press('Alt+KeyA');
  await page.getByTestId('chart-toast').getByText(`已添加警报：600519 ${last.close.toFixed(2)}`).waitFor();
  const alert = await page.evaluate(() => {
    const st = window.__chartTest!.store.getState();
    return { panel: st.rightPanel, first: st.alerts[0] && { condition: st.alerts[0].condition, threshold: st.alerts[0].threshold, note: st.alerts[0].note } };
  });
  expect.deepEqual(alert, {
    panel: 'alerts',
    first: { condition: 'price_above', threshold: Math.round(last.close * 100) / 100, note: '快捷键快速警报' },
  });

  // A screenshot request downloads the chart as a PNG named after the symbol and timeframe.
  const download = page.waitForEvent('download');
  await page.evaluate(() => window.__chartTest!.store.getState().triggerScreenshot());
  expect.match((await download).suggestedFilename(), /^600519_1d_\d{13}\.png$/);

  // Typed into a text field, the same keys do nothing to the chart.
  await page.evaluate(() => {
    const input = document.createElement('input');
    input.id = 'probe';
    document.body.appendChild(input);
    input.focus();
  });
  await page.keyboard.press('Alt+KeyP');
  expect.equal(await mode(), 'normal');
}, { harness: true });

test('the series follow data and display changes: in place, rebuilt, or not drawn', async ({ page, harness }) => {
  const candles = dailySeries(150);
  const errors = await openChartPage(page, harness.baseURL, candles);
  await page.evaluate('window.__firstSeries = window.__chartTest.core().mainSeriesRef.current');
  const sameSeries = () => page.evaluate('window.__chartTest.core().mainSeriesRef.current === window.__firstSeries');
  const count = () => page.evaluate(() => window.__chartTest!.core()!.mainSeriesRef.current!.data().length);

  // The last-value label switches on the existing series.
  await page.evaluate(() => window.__chartTest!.store.getState().toggleLastValueLabel());
  await page.waitForFunction(() => window.__chartTest!.core()!.mainSeriesRef.current!.options().lastValueVisible === false);
  expect.equal(await sameSeries(), true);

  // Hiding the volume removes its series.
  await page.getByTitle('隐藏成交量').click();
  await page.waitForFunction(() => window.__chartTest!.core()!.volumeSeriesRef.current === null);
  await page.getByTitle('显示成交量').click();
  await page.waitForFunction(() => window.__chartTest!.core()!.volumeSeriesRef.current !== null);

  // Two appended bars rebuild the series and keep the newest bars in view.
  await page.evaluate(() => window.__chartTest!.store.getState().requestRange('1M'));
  expect.deepEqual(await settledRange(page, { from: 128, to: 156 }), { from: 128, to: 156 });
  const longer = dailySeries(152);
  await page.evaluate((list) => window.__chartTest!.store.setState({ candles: list }), longer);
  await page.waitForFunction(() => window.__chartTest!.core()!.mainSeriesRef.current!.data().length === 152);
  expect.equal(await sameSeries(), false);
  expect.deepEqual(await settledRange(page, { from: 130, to: 158 }), { from: 130, to: 158 });

  // Older bars paged in at the left keep the same bars on screen.
  const paged = [...dailySeries(40, 900).map((c) => ({ ...c, time: c.time - 86_400 * 100, date_ms: (c.time - 86_400 * 100) * 1000 })), ...longer];
  await page.evaluate((list) => window.__chartTest!.store.setState({ candles: list }), paged);
  expect.deepEqual(await settledRange(page, { from: 170, to: 198 }), { from: 170, to: 198 });

  // Candles still held for the previous context are never drawn under a new one.
  await page.evaluate(() =>
    window.__chartTest!.store.setState({
      activeSymbol: { ...window.__chartTest!.store.getState().activeSymbol, thscode: '000001.SZ' },
      candles: [],
    }),
  );
  await page.evaluate((list) => window.__chartTest!.store.setState({ candles: list }), dailySeries(30));
  await painted(page);
  expect.equal(await count(), 192);

  // A tab's pending view is taken by the first build of its context.
  await page.evaluate(() => window.__chartTest!.setPendingVisibleRange('000002.SZ|1d|forward', { from: 10, to: 40 }));
  await page.evaluate((list) => window.__chartTest!.load(list, { thscode: '000002.SZ', name: '万科A' }), dailySeries(120));
  await page.waitForFunction(() => window.__chartTest!.core()!.mainSeriesRef.current!.data().length === 120);
  expect.deepEqual(await settledRange(page, { from: 10, to: 40 }), { from: 10, to: 40 });
  expect.equal(await page.getByTestId('legend-instrument').innerText(), '万科A · 1天 · SSE');
  expect.deepEqual(errors, []);
}, { harness: true });
