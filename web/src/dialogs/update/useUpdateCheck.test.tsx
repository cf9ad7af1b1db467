import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { UpdateShell } from './updateCheck';
import { useUpdateCheck } from './useUpdateCheck';

const shellWith = (inShell: boolean) => {
  const shell: UpdateShell = {
    inShell: () => inShell,
    appVersion: vi.fn(async () => '1.4.0'),
    checkUpdate: vi.fn(async () => null),
    downloadAndInstall: vi.fn(async () => {}),
    restart: vi.fn(async () => {}),
  };
  return shell;
};

describe('useUpdateCheck', () => {
  afterEach(() => vi.useRealTimers());

  it('inside the shell reads the version at once and checks automatically 3 s after mount', async () => {
    vi.useFakeTimers();
    const shell = shellWith(true);
    const { result } = renderHook(() => useUpdateCheck(shell));
    await act(async () => {});
    expect(result.current.state.currentVersion).toBe('1.4.0');
    await act(async () => vi.advanceTimersByTime(2999));
    expect(shell.checkUpdate).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(shell.checkUpdate).toHaveBeenCalledTimes(1);
    expect(result.current.state.status).toBe('idle');
  });

  it('an unmount before 3 s cancels the automatic check; outside the shell there is none', async () => {
    vi.useFakeTimers();
    const early = shellWith(true);
    renderHook(() => useUpdateCheck(early)).unmount();
    const browser = shellWith(false);
    renderHook(() => useUpdateCheck(browser));
    await act(async () => vi.advanceTimersByTime(10_000));
    expect(early.checkUpdate).not.toHaveBeenCalled();
    expect(browser.checkUpdate).not.toHaveBeenCalled();
    expect(browser.appVersion).not.toHaveBeenCalled();
  });
});
