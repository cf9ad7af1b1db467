export * from './shell';
export * from './types';
export * from './commands';
export * from './visibleRange';
export * from './windowOps';
