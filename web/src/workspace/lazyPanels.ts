// The workspace's dialogs and drawers, each loaded on demand as a chunk of its own.

import { lazy } from 'react';

export const SettingsModal = lazy(() => import('./SettingsModal'));
export const SymbolSearchModal = lazy(() => import('./SymbolSearchModal'));
export const CompareSymbolModal = lazy(() => import('./CompareSymbolModal'));
export const IndicatorsModal = lazy(() => import('../indicators/IndicatorsModal'));
export const IndicatorSettingsModal = lazy(() => import('../indicators/IndicatorSettingsModal'));
export const PineDrawer = lazy(() => import('../scripts/PineDrawer'));
export const PineInputsModal = lazy(() => import('../scripts/PineInputsModal'));
export const StrategyTesterDrawer = lazy(() => import('../scripts/StrategyTesterDrawer'));
