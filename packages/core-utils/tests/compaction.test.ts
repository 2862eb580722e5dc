import { describe, expect, it } from 'vitest';
import { COMPACTION_SUMMARY_MARKER, isCompactionSummary, stripCompactionMarker } from '../src/compaction';

describe('compaction marker', () => {
  it('is the agent\'s exact wire string, em dash and two line feeds included', () => {
    expect(COMPACTION_SUMMARY_MARKER).toBe(
      '[CONVERSATION HISTORY SUMMARY \u2014 earlier turns folded for context efficiency]\n\n',
    );
  });

  it('marks a text that is only the marker as a summary with nothing left after stripping', () => {
    expect(isCompactionSummary(COMPACTION_SUMMARY_MARKER)).toBe(true);
    expect(stripCompactionMarker(COMPACTION_SUMMARY_MARKER)).toBe('');
  });

  it('strips the marker from the start of a summary', () => {
    const text = `${COMPACTION_SUMMARY_MARKER}The user asked for X.\n\nWe did Y.`;
    expect(isCompactionSummary(text)).toBe(true);
    expect(stripCompactionMarker(text)).toBe('The user asked for X.\n\nWe did Y.');
  });

  const head = COMPACTION_SUMMARY_MARKER.trimEnd();
  it.each([
    ['the marker after leading spaces', `  ${COMPACTION_SUMMARY_MARKER}recap`],
    ['the marker after a line feed', `\n${COMPACTION_SUMMARY_MARKER}recap`],
    ['the marker in lower case', COMPACTION_SUMMARY_MARKER.toLowerCase()],
    ['a hyphen instead of the em dash', COMPACTION_SUMMARY_MARKER.replace('\u2014', '-')],
    ['the marker with one line feed', `${head}\nrecap`],
    ['the marker without line feeds', head],
    ['the marker in the middle', `Before ${COMPACTION_SUMMARY_MARKER}after`],
    ['an empty text', ''],
    ['plain text', 'Hello'],
  ])('leaves %s unchanged and not a summary', (_what, text) => {
    expect(isCompactionSummary(text)).toBe(false);
    expect(stripCompactionMarker(text)).toBe(text);
  });

  it.each([undefined, null, 42, { text: COMPACTION_SUMMARY_MARKER }, [COMPACTION_SUMMARY_MARKER]])(
    'does not count the non-text %j as a summary',
    (value) => {
      expect(isCompactionSummary(value)).toBe(false);
    },
  );
});
