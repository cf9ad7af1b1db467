import { describe, expect, it, vi } from 'vitest';
import type { UpdateInfo, UpdateProgressEvent } from '../../bridge/shell';
import { deferred } from '../../test/fakeShell';
import { BROWSER_PREVIEW_TEXT, CHECK_FAILED_TEXT, UpdateChecker, type UpdateShell, type UpdateState } from './updateCheck';

interface Fake extends UpdateShell {
  emit?: (e: UpdateProgressEvent) => void;
}

function fakeShell(over: Partial<UpdateShell> = {}): Fake {
  const fake: Fake = {
    inShell: () => true,
    appVersion: async () => '1.4.0',
    checkUpdate: async () => null,
    downloadAndInstall: async (onEvent) => {
      fake.emit = onEvent;
    },
    restart: async () => {},
    ...over,
  };
  return fake;
}

function record(checker: UpdateChecker): UpdateState[] {
  const seen: UpdateState[] = [];
  checker.subscribe((s) => seen.push(s));
  return seen;
}

describe('UpdateChecker', () => {
  it('nothing new: a manual check ends up_to_date, an automatic one idle; the version is read again', async () => {
    const manual = new UpdateChecker(fakeShell());
    const seen = record(manual);
    await manual.checkNow();
    expect(seen.map((s) => s.status)).toEqual(['checking', 'checking', 'up_to_date']);
    expect(manual.getState()).toMatchObject({ currentVersion: '1.4.0', errorText: null });

    const auto = new UpdateChecker(fakeShell());
    await auto.checkAutomatically();
    expect(auto.getState().status).toBe('idle');
  });

  it('downloads with progress, rounded and capped, then is ready and final', async () => {
    const install = deferred<void>();
    const shell = fakeShell({
      checkUpdate: async () => ({ version: '2.0.0' }) as UpdateInfo,
      downloadAndInstall: (onEvent) => {
        shell.emit = onEvent;
        return install.promise;
      },
    });
    const checker = new UpdateChecker(shell);
    const running = checker.checkNow();
    await vi.waitFor(() => expect(shell.emit).toBeDefined());
    expect(checker.getState()).toMatchObject({ status: 'downloading', version: '2.0.0', progress: 0, dismissed: false });

    const progress: (number | null)[] = [];
    checker.subscribe((s) => progress.push(s.progress));
    shell.emit!({ event: 'Started', data: { contentLength: 300 } });
    shell.emit!({ event: 'Progress', data: { chunkLength: 100 } });
    shell.emit!({ event: 'Progress', data: { chunkLength: 101 } });
    shell.emit!({ event: 'Progress', data: { chunkLength: 500 } });
    expect(progress).toEqual([33, 67, 100]);

    // While downloading, another check (the settings dialog's) does nothing.
    await checker.checkNow();
    expect(checker.getState().status).toBe('downloading');

    install.resolve();
    await running;
    expect(checker.getState()).toMatchObject({ status: 'ready', progress: 100, errorText: null });

    checker.dismiss();
    await checker.checkNow();
    await checker.checkAutomatically();
    expect(checker.getState()).toMatchObject({ status: 'ready', dismissed: true });
  });

  it('without a content length the progress stays 0 until Finished', async () => {
    const shell = fakeShell({
      checkUpdate: async () => ({ version: '2.0.0' }),
      downloadAndInstall: async (onEvent) => {
        onEvent({ event: 'Started', data: {} });
        onEvent({ event: 'Progress', data: { chunkLength: 4096 } });
        expect(checker.getState().progress).toBe(0);
        onEvent({ event: 'Finished' });
        expect(checker.getState().progress).toBe(100);
      },
    });
    const checker = new UpdateChecker(shell);
    await checker.checkNow();
    expect(checker.getState().status).toBe('ready');
  });

  it.each([
    ['an error object with a message', new Error('签名校验失败'), '签名校验失败'],
    ['a plain text', 'network down', CHECK_FAILED_TEXT],
    ['an error without a message', new Error(''), CHECK_FAILED_TEXT],
  ])('a manual check failing with %s reports an error; an automatic one returns to idle', async (_what, failure, text) => {
    for (const where of ['check', 'install'] as const) {
      const shell = fakeShell(
        where === 'check'
          ? { checkUpdate: () => Promise.reject(failure) }
          : { checkUpdate: async () => ({ version: '2.0.0' }), downloadAndInstall: () => Promise.reject(failure) },
      );
      const manual = new UpdateChecker(shell);
      await manual.checkNow();
      expect(manual.getState()).toMatchObject({ status: 'error', errorText: text });

      const auto = new UpdateChecker(shell);
      await auto.checkAutomatically();
      expect(auto.getState()).toMatchObject({ status: 'idle', errorText: null });

      // From "error" a new check may start.
      shell.checkUpdate = async () => null;
      await manual.checkNow();
      expect(manual.getState()).toMatchObject({ status: 'up_to_date', errorText: null });
    }
  });

  it('outside the shell a manual check reports the browser preview, an automatic one nothing', async () => {
    const checker = new UpdateChecker(fakeShell({ inShell: () => false }));
    const seen = record(checker);
    await checker.checkAutomatically();
    expect(seen).toEqual([]);
    await checker.checkNow();
    expect(checker.getState()).toMatchObject({ status: 'error', errorText: BROWSER_PREVIEW_TEXT });
  });

  it('keeps the version on a failed or empty answer, and a failed restart changes nothing', async () => {
    const checker = new UpdateChecker(fakeShell({ appVersion: async () => '' }));
    await checker.readVersion();
    const failing = new UpdateChecker(fakeShell({ appVersion: () => Promise.reject('no'), restart: () => Promise.reject('no') }));
    await failing.readVersion();
    await failing.relaunchNow();
    expect([checker.getState().currentVersion, failing.getState().currentVersion]).toEqual(['0.2.2', '0.2.2']);
    const late = new UpdateChecker(fakeShell());
    await late.readVersion(() => false);
    expect(late.getState().currentVersion).toBe('0.2.2');
  });
});
