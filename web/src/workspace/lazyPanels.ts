// The workspace's dialogs and drawers, each loaded on demand as a chunk of its own. A dialog
// built under src/dialogs/ (default export, same file name) takes its slot; until then the
// placeholder beside this file renders nothing.

import { lazy, type ComponentType } from 'react';

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type AnyComponent = ComponentType<any>;
type Loader = () => Promise<{ default: AnyComponent }>;

const dialogModules = import.meta.glob<{ default: AnyComponent }>(['../dialogs/*.tsx', '!../dialogs/*.test.tsx']);

function dialogSlot(name: string, placeholder: Loader) {
  return lazy(dialogModules[`../dialogs/${name}.tsx`] ?? placeholder);
}

export const SettingsModal = dialogSlot('SettingsModal', () => import('./SettingsModal'));
export const SymbolSearchModal = dialogSlot('SymbolSearchModal', () => import('./SymbolSearchModal'));
export const CompareSymbolModal = dialogSlot('CompareSymbolModal', () => import('./CompareSymbolModal'));
export const WatchlistBatchImportModal = dialogSlot('WatchlistBatchImportModal', () => import('./WatchlistBatchImportModal'));
export const IndicatorsModal = lazy(() => import('../indicators/IndicatorsModal'));
export const IndicatorSettingsModal = lazy(() => import('../indicators/IndicatorSettingsModal'));
export const PineDrawer = lazy(() => import('../scripts/PineDrawer'));
export const PineInputsModal = lazy(() => import('../scripts/PineInputsModal'));
export const StrategyTesterDrawer = lazy(() => import('../scripts/StrategyTesterDrawer'));
