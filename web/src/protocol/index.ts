export * from './types';
export { SETTINGS_PATCH_KEYS, writeCommand, writeTabCommand } from './writer';
export { readAgentLine } from './reader';
