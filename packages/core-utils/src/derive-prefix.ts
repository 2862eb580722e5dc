// Commands whose first word alone says too little: "always allow" covers the
// first two words for these (case-sensitive).
export const TWO_TOKEN_WRAPPERS: ReadonlySet<string> = new Set([
  'npm',
  'npx',
  'pnpm',
  'yarn',
  'bun',
  'git',
  'cargo',
  'go',
  'docker',
  'kubectl',
  'python',
  'python3',
  'deno',
  'pip',
  'pip3',
  'make',
  'rake',
  'bundle',
  'gem',
]);

/**
 * The prefix that an "always allow" answer allows for a shell command: the
 * first word, or the first two when the first is a wrapper; "" for a blank
 * command. Words are split at runs of any white space (Unicode included).
 */
export function derivePrefix(command: string): string {
  const words = command.trim().split(/\s+/).filter((w) => w !== '');
  if (words.length === 0) return '';
  const [first, second] = words;
  if (second !== undefined && TWO_TOKEN_WRAPPERS.has(first)) return `${first} ${second}`;
  return first;
}
