// Small pure helpers shared by the reducer, the event handling and the views.
import { SEARCH_API_KEY_FIELDS, SETTINGS_PATCH_KEYS, type SettingsPatchValues, type SkillInfo } from '../protocol';
import { t } from '../i18n';
import { parseEditResult } from '../ui/cards/parse-edit-result';
import type {
  AssistantSegment,
  ChatMessage,
  FileStat,
  FileStats,
  SessionFile,
  Settings,
  UsageStats,
} from './types';

import { largestTurn } from './message-index';

export { nextErrorId } from './ids';

const isRecord = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);

/** Parsed JSON arguments of a tool call, or undefined when they are not a JSON object. */
function parseArgs(args: string): Record<string, unknown> | undefined {
  try {
    const value: unknown = JSON.parse(args);
    return isRecord(value) ? value : undefined;
  } catch {
    return undefined;
  }
}

/** One more than the largest turn of the user and assistant messages; 1 when there are none. */
export function nextMessageTurn(messages: readonly ChatMessage[]): number {
  const max = largestTurn(messages);
  return max === undefined ? 1 : max + 1;
}

export function zeroUsage(): UsageStats {
  return {
    totalCostUsd: 0,
    totalPromptTokens: 0,
    totalCompletionTokens: 0,
    cacheHitTokens: 0,
    cacheMissTokens: 0,
    lastCallCacheHit: null,
    lastCallCacheMiss: null,
    reservedTokens: 0,
    liveLogTokens: 0,
  };
}

/**
 * Fields of `Settings` to lay over the local copy for a settings change.
 * A key present with the value undefined removes that field.
 */
export type SettingsUpdate = { [K in keyof Settings]?: Settings[K] };

const WRITE_ONLY_KEYS: ReadonlySet<string> = new Set(SEARCH_API_KEY_FIELDS);

/**
 * The local form of a settings change: API keys never enter the tab state; a
 * null `webSearchEndpoint` clears the endpoint; every other field is kept as
 * it is (a null budget stays null). Fields the patch lacks are left out.
 */
export function sanitizeSettingsPatch(patch: Partial<SettingsPatchValues>): SettingsUpdate {
  const out: Record<string, unknown> = {};
  for (const key of SETTINGS_PATCH_KEYS) {
    if (WRITE_ONLY_KEYS.has(key) || !Object.hasOwn(patch, key)) continue;
    const value = patch[key];
    if (value === undefined) continue;
    out[key] = key === 'webSearchEndpoint' && value === null ? undefined : value;
  }
  return out as SettingsUpdate;
}

/** The files one tool call touches, from its JSON argument text. */
export function extractToolFiles(name: string, args: string): SessionFile[] {
  const parsed = parseArgs(args);
  if (parsed === undefined) return [];
  switch (name) {
    case 'read_file':
      return typeof parsed.path === 'string' ? [{ path: parsed.path, status: 'c' }] : [];
    case 'edit_file':
    case 'write_file':
      return typeof parsed.path === 'string' ? [{ path: parsed.path, status: 'm' }] : [];
    case 'multi_edit': {
      if (!Array.isArray(parsed.edits)) return [];
      const seen = new Set<string>();
      const out: SessionFile[] = [];
      for (const edit of parsed.edits) {
        if (!isRecord(edit) || typeof edit.path !== 'string' || seen.has(edit.path)) continue;
        seen.add(edit.path);
        out.push({ path: edit.path, status: 'm' });
      }
      return out;
    }
    default:
      return [];
  }
}

// Where each path first appears in a file list. An index belongs to one list: a
// list merged from it takes the index over (with its new paths added) and the old
// list loses it; a list without one gets it built on first use. Lists are never
// changed once made, so an index stays true for its list.
const fileIndexes = new WeakMap<readonly SessionFile[], Map<string, number>>();

function fileIndexFor(files: readonly SessionFile[]): Map<string, number> {
  let where = fileIndexes.get(files);
  if (where === undefined) {
    where = new Map();
    for (let i = 0; i < files.length; i++) if (!where.has(files[i].path)) where.set(files[i].path, i);
    fileIndexes.set(files, where);
  }
  return where;
}

/**
 * Merges touched files into the list: new paths go to the end; a read file
 * that is then modified becomes "m" in place; a modified file stays "m".
 * Hands back `existing` itself when nothing changed. A path is found through
 * the list's index, so one call costs the same on a list of any length, but
 * for the copy of the list it makes when something changes.
 */
export function mergeSessionFiles(existing: SessionFile[], adds: readonly SessionFile[]): SessionFile[] {
  if (adds.length === 0) return existing;
  const where = fileIndexFor(existing);
  let out: SessionFile[] | undefined;
  for (const add of adds) {
    const list = out ?? existing;
    const at = where.get(add.path);
    if (at === undefined) {
      // The index is written only once the copy exists; it goes over to the copy below.
      out ??= existing.slice();
      where.set(add.path, out.length);
      out.push(add);
    } else if (list[at].status === 'c' && add.status === 'm') {
      out ??= existing.slice();
      out[at] = add;
    }
  }
  if (out === undefined) return existing;
  fileIndexes.delete(existing);
  fileIndexes.set(out, where);
  return out;
}

/** Lines of a written file: its line feeds, plus one for an unterminated last line. */
function countWrittenLines(content: string): number {
  let feeds = 0;
  for (let i = content.indexOf('\n'); i >= 0; i = content.indexOf('\n', i + 1)) feeds += 1;
  return content !== '' && !content.endsWith('\n') ? feeds + 1 : feeds;
}

/** Per-file added and removed lines of one reply's successful edits; null when there are none. */
export function countFileStats(segments: readonly AssistantSegment[]): FileStats | null {
  const entries: FileStat[] = [];
  for (const seg of segments) {
    if (seg.kind !== 'tool' || !seg.result || seg.ok === false) continue;
    if (seg.name === 'edit_file' || seg.name === 'multi_edit') {
      for (const block of parseEditResult(seg.result)) {
        let added = 0;
        let removed = 0;
        for (const line of block.lines) {
          if (line.t === 'add') added += 1;
          else if (line.t === 'rm') removed += 1;
        }
        entries.push({ filename: block.filename, added, removed });
      }
    } else if (seg.name === 'write_file') {
      const parsed = parseArgs(seg.args);
      entries.push({
        filename: typeof parsed?.path === 'string' ? parsed.path : '',
        added: typeof parsed?.content === 'string' ? countWrittenLines(parsed.content) : 0,
        removed: 0,
      });
    }
  }
  if (entries.length === 0) return null;
  let totalAdded = 0;
  let totalRemoved = 0;
  for (const e of entries) {
    totalAdded += e.added;
    totalRemoved += e.removed;
  }
  return { entries, totalAdded, totalRemoved };
}

/** The description shown for a skill that has none, e.g. "Project skill · inline". */
export function fallbackSkillDesc(skill: Pick<SkillInfo, 'scope' | 'runAs'>): string {
  const scope =
    skill.scope === 'builtin'
      ? t('app.skill.scope.builtin')
      : skill.scope === 'global'
        ? t('app.skill.scope.global')
        : t('app.skill.scope.project');
  const runAs = skill.runAs === 'subagent' ? t('app.skill.runAs.subagent') : t('app.skill.runAs.inline');
  return t('app.skill.generic', { scope, runAs });
}
