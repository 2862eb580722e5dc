import { describe, expect, it } from 'vitest';
import {
  buildSlashSettingsDescriptors,
  parseSlashSettingsCommand,
  type SlashSettingsCommand,
} from '../src/slash-settings';
import { EDIT_MODES, REASONING_EFFORTS } from '../src/agent-options';

const mode = (editMode: string) => ({ type: 'editMode', editMode }) as SlashSettingsCommand;
const effort = (reasoningEffort: string) => ({ type: 'reasoningEffort', reasoningEffort }) as SlashSettingsCommand;

describe('parseSlashSettingsCommand', () => {
  it.each<[string, SlashSettingsCommand | null]>([
    ['/effort max', effort('max')],
    ['  /effort   LOW  ', effort('low')],
    ['/effort\nmedium', effort('medium')],
    ['/effort', null],
    ['/effort high max', null],
    ['/effort extreme', null],
    ['/plan', mode('plan')],
    ['/PLAN', mode('plan')],
    ['/plan auto', mode('auto')],
    ['/plan later', null],
    ['/mode yolo', mode('yolo')],
    ['/Mode YOLO', mode('yolo')],
    ['/model review', mode('review')],
    ['/model plan', mode('plan')],
    ['/model', null],
    ['/model deepseek-v4-pro', null],
    ['/new', null],
    ['effort max', null],
    ['/effort max please', null],
    ['/ef.fort max', null],
    ['', null],
  ])('%j gives %j', (input, expected) => {
    expect(parseSlashSettingsCommand(input)).toEqual(expected);
  });
});

describe('buildSlashSettingsDescriptors', () => {
  it('gives the twelve rows in popup order, each parsing to its own action', () => {
    const rows = buildSlashSettingsDescriptors();
    expect(rows.map((r) => r.cmd)).toEqual([
      '/model plan',
      '/model review',
      '/model auto',
      '/model yolo',
      '/plan',
      '/plan review',
      '/plan auto',
      '/plan yolo',
      '/effort low',
      '/effort medium',
      '/effort high',
      '/effort max',
    ]);
    for (const row of rows) expect(parseSlashSettingsCommand(row.cmd)).toEqual(row.action);
  });

  it('keeps the constants in their fixed order', () => {
    expect(EDIT_MODES).toEqual(['plan', 'review', 'auto', 'yolo']);
    expect(REASONING_EFFORTS).toEqual(['low', 'medium', 'high', 'max']);
  });
});
