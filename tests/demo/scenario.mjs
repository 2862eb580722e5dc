#!/usr/bin/env node
// Prints the demo conversation as a scenario for tests/fake-agent.mjs: two tabs, settings,
// a few stored sessions, a background job and, in the first tab, a finished exchange (reasoning,
// files read, a diff, a rich reply) and a turn waiting on a shell command and every other
// kind of request.
//
//   node tests/demo/scenario.mjs > /tmp/demo/scenario.json
//   VARNOSIL_CLI="node tests/fake-agent.mjs /tmp/demo/scenario.json desktop" build/native/varnosil
//
//   --long   names of 1,000 characters without a break: workspace, model and session title

// A name of exactly 1,000 characters that offers no place to break.
const long = (word) => word.repeat(Math.ceil(1000 / word.length)).slice(0, 1000);
const stress = process.argv.includes('--long');
const workspaces = stress
  ? { t1: `/home/demo/${long('aurora')}`.slice(0, 1000), t2: '/home/demo/notes' }
  : { t1: '/home/demo/aurora', t2: '/home/demo/notes' };
const model = stress ? long('varnosil-pro-') : 'varnosil-pro';
const title = stress ? long('Fix-the-flaky-date-parser-') : 'Fix the flaky date parser';

const settings = (tabId) => ({
  type: '$settings',
  tabId,
  reasoningEffort: 'high',
  editMode: 'review',
  budgetUsd: 5,
  workspaceDir: workspaces[tabId],
  recentWorkspaces: Object.values(workspaces),
  model,
  version: '0.9.0-demo',
});

const sessions = (tabId) => ({
  type: '$sessions',
  tabId,
  items: [
    { name: 'desktop-202612160912', messageCount: 4, mtime: '2026-12-16T09:12:00Z', summary: title },
    { name: 'desktop-202612151730', messageCount: 12, mtime: '2026-12-15T17:30:00Z', summary: 'Stream upload progress' },
    { name: 'desktop-202612141105', messageCount: 7, mtime: '2026-12-14T11:05:00Z', summary: 'Dark theme contrast pass' },
  ],
});

const reasoning =
  'The failure only shows up near midnight UTC, so the parser probably mixes local and UTC fields. ' +
  'Reading `src/dates/parse.ts` first, then running the tests for that folder.';

const reply = `## What was wrong

\`parseDay\` in src/dates/parse.ts:42 read the day with \`getDate()\` (local time) but the month with
\`getUTCMonth()\`, so any timestamp within $h$ hours of midnight, where $h$ is the local offset,
landed on the wrong day.

## The fix

Every field is now read in UTC, and the tests in tests/dates/parse.test.ts cover both sides of midnight:

| Input | Before | After |
|---|---|---|
| \`2026-03-01T00:30:00+02:00\` | 2026-03-01 | 2026-02-28 |
| \`2026-12-31T23:59:59Z\` | 2027-01-31 | 2026-12-31 |
| \`2026-06-15T12:00:00Z\` | 2026-06-15 | 2026-06-15 |

\`\`\`ts
export function parseDay(iso: string): Day {
  const d = new Date(iso);
  return { year: d.getUTCFullYear(), month: d.getUTCMonth() + 1, day: d.getUTCDate() };
}
\`\`\`

### Why the tests missed it

A day has $24 \\times 3600 = 86400$ seconds; the old fixtures sat at noon, so the share of
instants that could fail was

$$
p = \\frac{|h|}{24}
$$

which is zero for the CI machine's offset $h = 0$.`;

const diff = `edited src/dates/parse.ts (1 replacement)
@@ -40,5 +40,5 @@
 export function parseDay(iso: string): Day {
   const d = new Date(iso);
-  return { year: d.getFullYear(), month: d.getUTCMonth() + 1, day: d.getDate() };
+  return { year: d.getUTCFullYear(), month: d.getUTCMonth() + 1, day: d.getUTCDate() };
 }`;

const steps = [
  { id: 's1', title: 'Run the whole suite', action: 'npm test', risk: 'low' },
  { id: 's2', title: 'Fix whatever fails', action: 'edit the failing modules', risk: 'med' },
  { id: 's3', title: 'Tag the release', action: 'git tag v0.9.1', risk: 'high' },
];

const prompt = (kind, title, subtitle, extra) => ({
  kind,
  tone: 'accent',
  title,
  subtitle,
  preview: subtitle,
  actions: [],
  ...extra,
});

const t1 = 't1';

// Background jobs, the answer to the list the window asks for.
const jobs = {
  type: '$jobs',
  tabId: t1,
  items: [
    { id: 1, command: 'npm run dev', sessionLabel: 'aurora', running: true, startedAt: Date.parse('2026-12-16T09:10:00Z'), exitCode: null, pid: 4242 },
    { id: 2, command: 'pytest tests', sessionLabel: 'aurora', running: false, startedAt: Date.parse('2026-12-16T09:00:00Z'), exitCode: 2 },
  ],
};

const line = (event) => JSON.stringify(event);

const resync = [
  { type: '$tab_opened', tabId: 't1', workspaceDir: workspaces.t1, active: true },
  { type: '$tab_opened', tabId: 't2', workspaceDir: workspaces.t2, active: false },
  settings('t1'),
  settings('t2'),
  { type: '$ready', tabId: 't1' },
  { type: '$ready', tabId: 't2' },
  sessions('t1'),
  sessions('t2'),
  {
    type: '$session_loaded',
    tabId: t1,
    name: 'desktop-202612160912',
    messages: [
      { kind: 'user', text: 'The date tests fail now and then on CI. Can you find out why and fix it?' },
      {
        kind: 'assistant',
        turn: 1,
        segments: [
          { kind: 'reasoning', text: reasoning },
          {
            kind: 'tool',
            callId: 'call-0',
            name: 'read_file',
            args: JSON.stringify({ path: 'src/dates/parse.ts' }),
            result: 'export function parseDay(iso: string): Day { … }',
            ok: true,
            durationMs: 12,
          },
          {
            kind: 'tool',
            callId: 'call-0b',
            name: 'edit_file',
            args: JSON.stringify({ path: 'src/dates/parse.ts' }),
            result: diff,
            ok: true,
          },
          {
            kind: 'tool',
            callId: 'call-1',
            name: 'run_command',
            args: JSON.stringify({ command: 'npx vitest run tests/dates' }),
            result: ' ✓ tests/dates/parse.test.ts (9 tests) 41ms\n\n Test Files  1 passed (1)\n      Tests  9 passed (9)',
            ok: true,
          },
          { kind: 'text', text: reply },
        ],
      },
    ],
    carryover: { totalCostUsd: 0.0421, cacheHitTokens: 18200, cacheMissTokens: 5300, totalCompletionTokens: 2100 },
  },
  // A second turn, waiting for the user to approve a shell command.
  { type: 'user.message', tabId: t1, id: 'demo-2', text: 'Great. Run the whole suite before I commit.', turn: 2 },
  { type: 'model.turn.started', tabId: t1, turn: 2, model },
  { type: 'model.delta', tabId: t1, turn: 2, channel: 'content', text: 'Running the full test suite now.' },
  {
    type: 'tool.intent',
    tabId: t1,
    turn: 2,
    callId: 'call-2',
    name: 'run_command',
    args: JSON.stringify({ command: 'npm test' }),
  },
  {
    type: '$confirm_required',
    tabId: t1,
    id: 1,
    kind: 'run_command',
    command: 'npm test',
    prompt: {
      kind: 'shell',
      tone: 'accent',
      title: 'Run a shell command?',
      subtitle: 'npm test',
      preview: 'npm test',
      actions: [
        { kind: 'allow_once', label: 'Run once' },
        { kind: 'allow_always', label: 'Always allow "npm test"' },
        { kind: 'reject', label: 'Reject' },
      ],
      data: { prefix: 'npm test' },
    },
  },
  {
    type: '$confirm_required',
    tabId: t1,
    id: 7,
    kind: 'run_background',
    command: 'npm run dev',
    prompt: {
      kind: 'background',
      tone: 'warn',
      title: 'Start a background job?',
      subtitle: 'npm run dev',
      preview: 'npm run dev',
      actions: [],
      data: { prefix: 'npm run' },
    },
  },
  jobs,
  {
    type: '$path_access_required',
    tabId: t1,
    id: 2,
    path: '/home/demo/shared/fixtures/dates.json',
    intent: 'read',
    toolName: 'read_file',
    sandboxRoot: workspaces.t1,
    allowPrefix: '/home/demo/shared/',
    prompt: prompt('path', 'Read a file outside the workspace?', '/home/demo/shared/fixtures/dates.json', {
      data: { prefix: '/home/demo/shared/', intent: 'read' },
      meta: { sandboxRoot: workspaces.t1 },
    }),
  },
  {
    type: '$choice_required',
    tabId: t1,
    id: 3,
    question: 'Which test runner should the suite use?',
    options: [
      { id: 'vitest', title: 'Vitest', summary: 'Fast, already configured' },
      { id: 'node', title: 'node --test', summary: 'No dependency' },
    ],
    allowCustom: false,
  },
  { type: '$plan_required', tabId: t1, id: 4, plan: steps.map((st, i) => `${i + 1}. ${st.title}`).join('\n'), summary: 'Release 0.9.1', steps },
  {
    type: '$checkpoint_required',
    tabId: t1,
    id: 5,
    stepId: 's1',
    result: '214 tests passed, 2 failed in tests/upload.',
    notes: 'The failures look unrelated to the date fix.',
    completed: 1,
    total: 3,
  },
  { type: '$revision_required', tabId: t1, id: 6, reason: 'The upload tests need a running server.', remainingSteps: steps.slice(1), summary: 'Skip the upload tests for now' },
].map((e) => line(e));

const scenario = {
  onEof: 'exit',
  replies: [
    { whenCmd: 'desktop_resync', send: resync },
    { whenCmd: 'jobs_list', send: [line(jobs)] },
  ],
};
process.stdout.write(`${JSON.stringify(scenario, null, 2)}\n`);
