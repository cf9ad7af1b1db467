// A "saved" flag that shows for a fixed time after each save. A later save does not cancel the
// earlier timer, so overlapping saves end the flash when the first timer runs out.

import { useCallback, useEffect, useRef, useState } from 'react';

export function useSavedFlash(durationMs: number): [boolean, () => void] {
  const [shown, setShown] = useState(false);
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);
  useEffect(() => () => timers.current.forEach(clearTimeout), []);
  const flash = useCallback(() => {
    setShown(true);
    timers.current.push(setTimeout(() => setShown(false), durationMs));
  }, [durationMs]);
  return [shown, flash];
}
