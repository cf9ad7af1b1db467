// The application root's one update check: inside the shell it reads the application's version
// on mount and runs one automatic check 3 s later (cancelled by an unmount first).

import { useEffect, useState, useSyncExternalStore } from 'react';
import { AUTO_CHECK_DELAY_MS, UpdateChecker, pageUpdateShell, type UpdateShell, type UpdateState } from './updateCheck';

export interface UpdateCheckHandle {
  state: UpdateState;
  checkNow(): Promise<void>;
  relaunchNow(): Promise<void>;
  dismiss(): void;
}

export function useUpdateCheck(shell?: UpdateShell): UpdateCheckHandle {
  const [checker] = useState(() => new UpdateChecker(shell ?? pageUpdateShell()));
  const state = useSyncExternalStore(
    (notify) => checker.subscribe(notify),
    () => checker.getState(),
  );
  useEffect(() => {
    if (!(shell ?? pageUpdateShell()).inShell()) return undefined;
    let mounted = true;
    void checker.readVersion(() => mounted);
    const timer = setTimeout(() => void checker.checkAutomatically(), AUTO_CHECK_DELAY_MS);
    return () => {
      mounted = false;
      clearTimeout(timer);
    };
  }, [checker, shell]);
  return { state, checkNow: checker.checkNow, relaunchNow: checker.relaunchNow, dismiss: checker.dismiss };
}
