export * from './types';
export { SEARCH_API_KEY_FIELDS, SETTINGS_PATCH_KEYS, writeCommand, writeTabCommand, type SearchApiKeyField } from './writer';
export { parseAgentLine, readAgentLine, readAgentRecord, type AgentRecord } from './reader';
