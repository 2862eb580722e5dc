/** One line of a parsed diff: `l` is the old line number, `r` the new one. */
export type DiffLine =
  | { t: 'hunk'; s: string }
  | { t: 'ctx'; l: number; r: number; s: string }
  | { t: 'add'; r: number; s: string }
  | { t: 'rm'; l: number; s: string };

/** The diff of one file in an edit tool's result. */
export interface EditFileBlock {
  filename: string;
  lines: DiffLine[];
}

const EDITED_NAME = /^edited\s+([\s\S]+?)\s+\(/;
const HUNK_HEADER = /^@@\s+-(\d+),(\d+)\s+\+(\d+),(\d+)\s+@@/;

/**
 * Splits the result text of `edit_file` / `multi_edit` into per-file diffs.
 *
 * "edited NAME (…)" names the file; "# NAME" starts the next file; a hunk
 * header with both counts sets the line counters; "+", "-" and " " lines are
 * added, removed and context lines ("+++" and "---" are not). Everything else
 * is skipped. Files that end up with no lines give no block.
 */
export function parseEditResult(text: string): EditFileBlock[] {
  const blocks: EditFileBlock[] = [];
  let filename = '';
  let lines: DiffLine[] = [];
  let oldLine = 0;
  let newLine = 0;

  const close = () => {
    if (lines.length > 0) blocks.push({ filename, lines });
    lines = [];
    oldLine = 0;
    newLine = 0;
  };

  for (const line of text.split('\n')) {
    if (line.startsWith('edited ') || line.startsWith('multi_edit:')) {
      const named = EDITED_NAME.exec(line);
      if (named) filename = named[1];
      continue;
    }
    if (line.startsWith('# ')) {
      close();
      filename = line.slice(2);
      continue;
    }
    const hunk = HUNK_HEADER.exec(line);
    if (hunk) {
      oldLine = Number(hunk[1]);
      newLine = Number(hunk[3]);
      lines.push({ t: 'hunk', s: line });
    } else if (line.startsWith('+') && !line.startsWith('+++')) {
      lines.push({ t: 'add', r: newLine++, s: line.slice(1) });
    } else if (line.startsWith('-') && !line.startsWith('---')) {
      lines.push({ t: 'rm', l: oldLine++, s: line.slice(1) });
    } else if (line.startsWith(' ')) {
      lines.push({ t: 'ctx', l: oldLine++, r: newLine++, s: line.slice(1) });
    }
  }
  close();
  return blocks;
}
