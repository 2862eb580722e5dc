import { describe, expect, it } from 'vitest';
import { writeCommand, writeTabCommand, type OutgoingCommand, type SettingsPatch } from '../src/protocol';

const T = 't-1';

describe('writeCommand', () => {
  it.each<[OutgoingCommand, string]>([
    [{ cmd: 'desktop_resync' }, '{"cmd":"desktop_resync"}'],
    [{ cmd: 'tab_open' }, '{"cmd":"tab_open"}'],
    [{ cmd: 'tab_close', tabId: T }, '{"cmd":"tab_close","tabId":"t-1"}'],
    [{ tabId: T, cmd: 'tab_activate' }, '{"cmd":"tab_activate","tabId":"t-1"}'],
    [{ cmd: 'user_input', tabId: T, text: 'hi' }, '{"tabId":"t-1","cmd":"user_input","text":"hi"}'],
    [{ tabId: T, cmd: 'user_input', text: '  kept as given  ' }, '{"tabId":"t-1","cmd":"user_input","text":"  kept as given  "}'],
    [{ tabId: T, cmd: 'btw', text: 'why?' }, '{"tabId":"t-1","cmd":"btw","text":"why?"}'],
    [{ tabId: T, cmd: 'skill_run', name: 'review' }, '{"tabId":"t-1","cmd":"skill_run","name":"review"}'],
    [{ tabId: T, cmd: 'skill_run', name: 'review', args: undefined }, '{"tabId":"t-1","cmd":"skill_run","name":"review"}'],
    [{ args: 'src/a.ts', name: 'review', cmd: 'skill_run', tabId: T }, '{"tabId":"t-1","cmd":"skill_run","name":"review","args":"src/a.ts"}'],
    [{ tabId: T, cmd: 'abort' }, '{"tabId":"t-1","cmd":"abort"}'],
    [{ tabId: T, cmd: 'new_chat' }, '{"tabId":"t-1","cmd":"new_chat"}'],
    [{ tabId: T, cmd: 'compact_history' }, '{"tabId":"t-1","cmd":"compact_history"}'],
    [{ tabId: T, cmd: 'retry' }, '{"tabId":"t-1","cmd":"retry"}'],
    [{ nonce: 7, query: 'src/', cmd: 'mention_query', tabId: T }, '{"tabId":"t-1","cmd":"mention_query","query":"src/","nonce":7}'],
    [{ nonce: 7, path: 'a.ts', cmd: 'mention_preview', tabId: T }, '{"tabId":"t-1","cmd":"mention_preview","path":"a.ts","nonce":7}'],
    [{ tabId: T, cmd: 'mention_picked', path: '.' }, '{"tabId":"t-1","cmd":"mention_picked","path":"."}'],
    [{ tabId: T, cmd: 'setup_save_key', key: 'sk-1' }, '{"tabId":"t-1","cmd":"setup_save_key","key":"sk-1"}'],
    [
      { response: { type: 'run_once' }, id: 3, cmd: 'confirm_response', tabId: T },
      '{"tabId":"t-1","cmd":"confirm_response","id":3,"response":{"type":"run_once"}}',
    ],
    [
      { tabId: T, cmd: 'confirm_response', id: 3, response: { type: 'deny' } },
      '{"tabId":"t-1","cmd":"confirm_response","id":3,"response":{"type":"deny"}}',
    ],
    [
      { tabId: T, cmd: 'confirm_response', id: 4, response: { prefix: 'git commit', type: 'always_allow' } },
      '{"tabId":"t-1","cmd":"confirm_response","id":4,"response":{"type":"always_allow","prefix":"git commit"}}',
    ],
    [
      { tabId: T, cmd: 'confirm_response', id: 4, response: { prefix: '', type: 'always_allow' } },
      '{"tabId":"t-1","cmd":"confirm_response","id":4,"response":{"type":"always_allow","prefix":""}}',
    ],
    [
      { tabId: T, cmd: 'choice_response', id: 5, response: { optionId: 'b', type: 'pick' } },
      '{"tabId":"t-1","cmd":"choice_response","id":5,"response":{"type":"pick","optionId":"b"}}',
    ],
    [
      { tabId: T, cmd: 'choice_response', id: 5, response: { type: 'cancel' } },
      '{"tabId":"t-1","cmd":"choice_response","id":5,"response":{"type":"cancel"}}',
    ],
    [
      { tabId: T, cmd: 'plan_response', id: 6, response: { type: 'refine' } },
      '{"tabId":"t-1","cmd":"plan_response","id":6,"response":{"type":"refine"}}',
    ],
    [
      { tabId: T, cmd: 'checkpoint_response', id: 7, response: { type: 'revise' } },
      '{"tabId":"t-1","cmd":"checkpoint_response","id":7,"response":{"type":"revise"}}',
    ],
    [
      { tabId: T, cmd: 'revision_response', id: 8, response: { type: 'accepted' } },
      '{"tabId":"t-1","cmd":"revision_response","id":8,"response":{"type":"accepted"}}',
    ],
    [{ tabId: T, cmd: 'session_load', name: 's1' }, '{"tabId":"t-1","cmd":"session_load","name":"s1"}'],
    [{ tabId: T, cmd: 'session_delete', name: 's1' }, '{"tabId":"t-1","cmd":"session_delete","name":"s1"}'],
    [{ title: '', name: 's1', cmd: 'session_rename', tabId: T }, '{"tabId":"t-1","cmd":"session_rename","name":"s1","title":""}'],
    [{ tabId: T, cmd: 'session_import_scan' }, '{"tabId":"t-1","cmd":"session_import_scan"}'],
    [
      { tabId: T, cmd: 'session_import_bulk', sources: ['claude', 'codex'] },
      '{"tabId":"t-1","cmd":"session_import_bulk","sources":["claude","codex"]}',
    ],
    [
      { path: '/x/s.jsonl', source: 'codex', cmd: 'session_import', tabId: T },
      '{"tabId":"t-1","cmd":"session_import","source":"codex","path":"/x/s.jsonl"}',
    ],
    [
      { name: 'mine', path: '/x/s.jsonl', source: 'claude', cmd: 'session_import', tabId: T },
      '{"tabId":"t-1","cmd":"session_import","source":"claude","path":"/x/s.jsonl","name":"mine"}',
    ],
    [{ tabId: T, cmd: 'memory_read', path: 'm/a.md' }, '{"tabId":"t-1","cmd":"memory_read","path":"m/a.md"}'],
    [{ tabId: T, cmd: 'mcp_specs_add', spec: 'fs=npx srv' }, '{"tabId":"t-1","cmd":"mcp_specs_add","spec":"fs=npx srv"}'],
    [{ tabId: T, cmd: 'mcp_specs_remove', spec: 'fs=npx srv' }, '{"tabId":"t-1","cmd":"mcp_specs_remove","spec":"fs=npx srv"}'],
    [{ tabId: T, cmd: 'jobs_list' }, '{"tabId":"t-1","cmd":"jobs_list"}'],
    [{ jobId: 12, cmd: 'jobs_stop', tabId: T }, '{"tabId":"t-1","cmd":"jobs_stop","jobId":12}'],
    [{ tabId: T, cmd: 'jobs_stop_all' }, '{"tabId":"t-1","cmd":"jobs_stop_all"}'],
    [{ tabId: T, cmd: 'qq_status_get' }, '{"tabId":"t-1","cmd":"qq_status_get"}'],
    [{ tabId: T, cmd: 'qq_connect' }, '{"tabId":"t-1","cmd":"qq_connect"}'],
    [{ tabId: T, cmd: 'qq_disconnect' }, '{"tabId":"t-1","cmd":"qq_disconnect"}'],
    [
      { sandbox: false, appSecret: '', appId: '', cmd: 'qq_config_save', tabId: T },
      '{"tabId":"t-1","cmd":"qq_config_save","appId":"","appSecret":"","sandbox":false}',
    ],
  ])('%j is written as its exact line', (command, line) => {
    expect(writeCommand(command)).toBe(line);
  });

  it.each<[SettingsPatch, string]>([
    [{ reasoningEffort: 'max' }, '"reasoningEffort":"max"'],
    [{ editMode: 'yolo' }, '"editMode":"yolo"'],
    [{ budgetUsd: 2.5 }, '"budgetUsd":2.5'],
    [{ budgetUsd: null }, '"budgetUsd":null'],
    [{ baseUrl: 'https://api.example' }, '"baseUrl":"https://api.example"'],
    [{ workspaceDir: '/home/u/p' }, '"workspaceDir":"/home/u/p"'],
    [{ model: 'm-pro' }, '"model":"m-pro"'],
    [{ editor: '' }, '"editor":""'],
    [{ webSearchEngine: 'searxng' }, '"webSearchEngine":"searxng"'],
    [{ webSearchEndpoint: null }, '"webSearchEndpoint":null'],
    [{ webSearchEndpoint: 'http://localhost:8080' }, '"webSearchEndpoint":"http://localhost:8080"'],
    [{ metasoApiKey: null }, '"metasoApiKey":null'],
    [{ tavilyApiKey: 'tv-1' }, '"tavilyApiKey":"tv-1"'],
    [{ perplexityApiKey: null }, '"perplexityApiKey":null'],
    [{ exaApiKey: null }, '"exaApiKey":null'],
    [{ braveApiKey: 'br-1' }, '"braveApiKey":"br-1"'],
    [{ ollamaApiKey: null }, '"ollamaApiKey":null'],
    [{ subagentModels: { review: 'pro', explore: 'flash' } }, '"subagentModels":{"review":"pro","explore":"flash"}'],
    [{ showSystemEvents: false }, '"showSystemEvents":false'],
  ])('settings_save %j carries that one field after cmd', (patch, field) => {
    expect(writeCommand({ tabId: T, cmd: 'settings_save', ...patch })).toBe(
      `{"tabId":"t-1","cmd":"settings_save",${field}}`,
    );
  });

  it('ignores undefined settings fields beside the one being saved', () => {
    const command = { tabId: T, cmd: 'settings_save', model: undefined, editMode: 'plan' } as OutgoingCommand;
    expect(writeCommand(command)).toBe('{"tabId":"t-1","cmd":"settings_save","editMode":"plan"}');
  });

  it.each([
    ['no field', { tabId: T, cmd: 'settings_save' }],
    ['two fields', { tabId: T, cmd: 'settings_save', model: 'm', editMode: 'auto' }],
  ])('refuses a settings_save with %s', (_what, command) => {
    expect(() => writeCommand(command as unknown as OutgoingCommand)).toThrow(/exactly one/);
  });

  it('writes only the keys a command defines', () => {
    const command = { tabId: T, cmd: 'abort', text: 'stray', extra: 1 } as unknown as OutgoingCommand;
    expect(writeCommand(command)).toBe('{"tabId":"t-1","cmd":"abort"}');
    const answer = {
      tabId: T,
      cmd: 'confirm_response',
      id: 1,
      response: { type: 'run_once', prefix: 'ls' },
    } as unknown as OutgoingCommand;
    expect(writeCommand(answer)).toBe('{"tabId":"t-1","cmd":"confirm_response","id":1,"response":{"type":"run_once"}}');
  });

  it('keeps every line on one line whatever the text holds', () => {
    const line = writeCommand({ tabId: T, cmd: 'user_input', text: 'a\nb\r\nc\u2028' });
    expect(line).not.toMatch(/[\n\r]/);
    expect(JSON.parse(line)).toEqual({ tabId: T, cmd: 'user_input', text: 'a\nb\r\nc\u2028' });
  });
});

describe('writeTabCommand', () => {
  it('puts the tab id in front of the command', () => {
    expect(writeTabCommand('t-9', { cmd: 'skill_run', name: 'fix', args: 'now' })).toBe(
      '{"tabId":"t-9","cmd":"skill_run","name":"fix","args":"now"}',
    );
    expect(writeTabCommand('t-9', { cmd: 'settings_save', webSearchEndpoint: null })).toBe(
      '{"tabId":"t-9","cmd":"settings_save","webSearchEndpoint":null}',
    );
  });
});
