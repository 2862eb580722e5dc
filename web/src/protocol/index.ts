export * from './types';
export { SEARCH_API_KEY_FIELDS, SETTINGS_PATCH_KEYS, writeCommand, writeTabCommand, type SearchApiKeyField } from './writer';
export { agentLineText, parseAgentLine, readAgentLine, readAgentRecord, type AgentLine, type AgentRecord } from './reader';
