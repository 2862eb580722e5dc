import { describe, expect, it } from 'vitest';
import { getDictionary, getSupportedLangs } from '../src/i18n';
import { de } from '../src/i18n/de';
import { en } from '../src/i18n/en';
import { zhCN } from '../src/i18n/zh-CN';

// Every key of the interface: group prefix and the last parts of its keys.
const KEY_LIST: ReadonlyArray<readonly [string, readonly string[]]> = [
  ['palette', [
    'searchPlaceholder', 'empty', 'footMove', 'footRun', 'footClose', 'newChat', 'newChatHint',
    'newTab', 'newTabHint', 'closeTab', 'closeTabHint', 'abort', 'abortHint', 'copyLast',
    'copyLastHint', 'copyConv', 'copyConvHint', 'exportMd', 'exportMdHint', 'clearChat',
    'clearChatHint', 'focusComposer', 'pickWorkspace', 'pickWorkspaceHint', 'settings',
    'settingsHint', 'about', 'groupNav', 'groupAction', 'groupWorkspace', 'groupSettings',
    'countSuffix'
  ]],
  ['about', [
    'sidebarLabel', 'tagline', 'version', 'repo', 'checkUpdates', 'checking', 'upToDate',
    'updateAvailable', 'openReleases', 'checkFailed', 'checkFailedUnknown', 'close'
  ]],
  ['workdir', [
    'title', 'searchPlaceholder', 'empty', 'browse'
  ]],
  ['composer', [
    'send', 'newline', 'commands', 'placeholder', 'queueCount', 'queue', 'interrupt',
    'mentionFiles', 'commandPalette', 'insertFile', 'insertImage', 'switchModel', 'switchEffort',
    'slashHeader', 'atHeader', 'noMatches', 'select', 'confirm', 'close', 'imageFilterName',
    'commandsLabel', 'mentionLabel', 'workspaceRoot', 'busySkill', 'busyReasoning'
  ]],
  ['dragDrop', [
    'overlay'
  ]],
  ['settings', [
    'title', 'language', 'languageHint', 'theme', 'themeHint', 'themeDark', 'themeLight',
    'themeStyle', 'themeStyleHint', 'themeStyleGraphite', 'themeStyleGraphiteDesc',
    'themeStyleSandstone', 'themeStyleSandstoneDesc', 'themeStylePorcelain',
    'themeStylePorcelainDesc', 'themeStyleMidnight', 'themeStyleMidnightDesc', 'fontScale',
    'fontScaleHint', 'fontScaleSmall', 'fontScaleMedium', 'fontScaleLarge', 'fontFamily',
    'fontFamilyHint', 'fontFamilySans', 'fontFamilySystem', 'fontFamilySerif', 'fontFamilyCustom',
    'customFontFamily', 'customFontFamilyHint', 'reasoningEffort', 'reasoningEffortHint',
    'editMode', 'editModeHint', 'showSystemEvents', 'showSystemEventsHint', 'shown', 'hidden',
    'budget', 'budgetHint', 'budgetPlaceholder', 'webSearchEngine', 'webSearchEngineBing',
    'webSearchEngineSearxng', 'webSearchEngineMetaso', 'webSearchEngineTavily',
    'webSearchEnginePerplexity', 'webSearchEngineExa', 'webSearchEngineBrave',
    'webSearchEngineOllama', 'webSearchEngineNote', 'webSearchEndpoint', 'webSearchEndpointHint',
    'webSearchApiKeySignup', 'webSearchApiKeyClear', 'baseUrl', 'baseUrlHint', 'workspaceChange',
    'editor', 'editorHint', 'apiKey', 'apiKeyNotSet', 'apiKeySave', 'model', 'pageGeneralLabel',
    'pageGeneralDesc', 'pageModelsLabel', 'pageModelsDesc', 'pageMcpLabel', 'pageMcpDesc',
    'pageSkillsLabel', 'pageSkillsDesc', 'pageMemoryLabel', 'pageMemoryDesc', 'pageRulesLabel',
    'pageRulesDesc', 'pageBillingLabel', 'pageBillingDesc', 'pageShortcutsLabel',
    'pageShortcutsDesc', 'appearanceSection', 'workspaceSection', 'behaviorSection', 'apiSection',
    'qqSection', 'qqTitle', 'qqConnected', 'qqConnecting', 'qqFailed', 'qqDisconnected',
    'qqSummaryMissing', 'qqSummaryAppId', 'qqSummaryDetail', 'qqConfigure', 'qqConfigureTitle',
    'qqConfigureHint', 'qqEnvironment', 'qqBack', 'qqAppId', 'qqAppSecret', 'qqSandbox',
    'qqProduction', 'qqAccessOwner', 'qqAccessOwnerWithAllowlist', 'qqAccessAllowlist',
    'qqAccessRuntime', 'qqAccessOpen', 'qqApplyLabel', 'qqApplyAction', 'qqSave',
    'qqSaveAndConnect', 'currentWorkspace', 'notSelected', 'apiKeySet', 'defaultModelCurrent',
    'modelCustom', 'modelCustomHint', 'modelCustomActive', 'effortSection', 'mcpConfigured',
    'mcpBridged', 'mcpNotBridged', 'mcpEmpty', 'mcpRemove', 'parseError', 'mcpAddSection',
    'mcpSpecLabel', 'mcpSpecFormat', 'mcpAdd', 'skillsLoaded', 'skillsEmpty', 'subagentModelFlash',
    'subagentModelPro', 'subagentModelHint', 'memorySection', 'memoryDesc', 'appMode',
    'ruleAutoApprovalSection', 'ruleAutoApprovalHint', 'balanceLabel', 'balanceLow',
    'balanceAvailable', 'sessionCost', 'cacheHitRate', 'shortcutNewChat', 'shortcutNewTab',
    'shortcutCloseTab', 'shortcutCommandPalette', 'shortcutFocusComposer', 'shortcutSwitchTab',
    'shortcutAbort', 'shortcutSettings', 'close', 'budgetInvalid'
  ]],
  ['settings.webSearchApiKey', [
    'metaso', 'tavily', 'perplexity', 'exa', 'brave', 'ollama'
  ]],
  ['editMode', [
    'plan', 'review', 'auto', 'yolo', 'planHint', 'reviewHint', 'autoHint', 'yoloHint'
  ]],
  ['markdown', [
    'filePillTitle', 'externalLinkTitle', 'localLinkTitle', 'copied'
  ]],
  ['effort', [
    'lowDesc', 'mediumDesc', 'highDesc', 'maxDesc'
  ]],
  ['app.toast', [
    'newSession', 'cleared', 'copied', 'copiedMd', 'exportedMd', 'exportFailed',
    'exportDialogTitle', 'emptySession', 'langSwitched', 'modelSwitched', 'effortSwitched',
    'modeSwitched', 'taskComplete'
  ]],
  ['app.cmd', [
    'newSession', 'clearChat', 'abort', 'copyLast', 'switchModel', 'searchEngine', 'skill',
    'setMode', 'setEffort', 'toggleTheme', 'toggleCurrency', 'toggleLang', 'exportMd', 'help',
    'feedback', 'compact', 'retry', 'btw'
  ]],
  ['app.skill', [
    'generic'
  ]],
  ['app.skill.scope', [
    'builtin', 'global', 'project'
  ]],
  ['app.skill.runAs', [
    'inline', 'subagent'
  ]],
  ['app.yolo', [
    'toast'
  ]],
  ['app', [
    'btwUsage', 'errorLabel', 'warningLabel', 'dismissError', 'jumpToBottom', 'splashSubtitle',
    'connecting', 'startupFailedTitle', 'startupFailedMessage', 'startupFailedRetry',
    'startupFailedUnknown', 'exportUserLabel', 'exportReasoningSummary', 'exportToolLabel'
  ]],
  ['app.titlebar', [
    'sidebar', 'contextPanel', 'more', 'commandPalette', 'copyMd', 'exportMd', 'clearChat',
    'settings', 'windowControls', 'close', 'minimize', 'maximize', 'restore'
  ]],
  ['app.tab', [
    'newTabTitle', 'newTab'
  ]],
  ['app.header', [
    'noWorkspace', 'running', 'clickToSelect', 'copy', 'copyMd', 'export', 'exportMd', 'newChat',
    'abort'
  ]],
  ['app.empty', [
    'welcome', 'currentWorkspace', 'selectWorkspace', 'suggestion0', 'suggestion1', 'suggestion2',
    'suggestion3'
  ]],
  ['app.setup', [
    'welcome', 'description', 'workspace', 'notSelected', 'choose', 'saveAndStart'
  ]],
  ['app.update', [
    'available', 'installing', 'downloading', 'downloadingUnknown', 'failed', 'clickToInstall',
    'install', 'later'
  ]],
  ['app.session', [
    'new', 'format'
  ]],
  ['cards', [
    'reasoningName', 'reasoningComplete', 'compactionName', 'compactionMeta', 'shellAwaiting',
    'shellRunning', 'shellExecuteHint', 'shellAlwaysAllow', 'shellReject', 'shellRun',
    'diffApplyChanges', 'diffDiscard', 'diffApply', 'diffAwaiting', 'streaming', 'failed', 'done',
    'running', 'error', 'result', 'applied'
  ]],
  ['statusbar', [
    'offline', 'busy', 'online', 'jobs', 'jobsTip', 'cacheHit', 'cache', 'tokens', 'thisTurn',
    'switchWorkspace', 'switchCurrency', 'balance', 'switchTheme', 'themeDark', 'themeLight',
    'themeStyleGraphite', 'themeStyleSandstone', 'themeStylePorcelain', 'themeStyleMidnight'
  ]],
  ['jobs', [
    'title', 'running', 'exited', 'empty', 'stopAll', 'stopAllTip', 'stop', 'stopOne', 'kbToggle',
    'kbClose'
  ]],
  ['contextPanel', [
    'reservedKey', 'usedKey', 'filesTab', 'toolsTab', 'memoryTab', 'rulesTab', 'contextTokens',
    'cacheKey', 'freeKey', 'filesTitle', 'filesCount', 'filesCountOne', 'fileModified', 'fileInContext', 'openFile',
    'copyPath', 'mcpTitle', 'mcpReadyAll', 'mcpReadySome', 'mcpEmpty', 'mcpTools', 'mcpToolsOne', 'mcpReady',
    'mcpConnecting', 'mcpDisabled', 'mcpFailed', 'mcpConfigured', 'memoryTitle', 'itemCount', 'itemCountOne',
    'scopeProject', 'scopeGlobal', 'autoApproveTitle', 'ruleYolo', 'ruleReadOnly',
    'ruleShellAllowlist', 'ruleWritesAsk', 'ruleReview', 'allow', 'ask', 'noFilesMsg',
    'noMemoriesMsg'
  ]],
  ['sidebarPanel', [
    'sessionTitle', 'justNow', 'minutesAgo', 'hoursAgo', 'daysAgo', 'weeksAgo', 'newChat',
    'commandPalette', 'workspace', 'noWorkspace', 'pickWorkspace', 'switchWorkspace',
    'searchSessions', 'recent', 'noSessions', 'noMatches', 'messageCount', 'messageCountOne', 'deleteSession',
    'importSessions', 'importDetected', 'importCustom', 'importFoundApps', 'importScanning',
    'importSessionCount', 'importSessionCountOne', 'importNotFound', 'importPrivacyHint', 'importResult', 'importResultOne', 'continue',
    'refresh', 'importSource', 'importFromClaude', 'importFromCodex', 'importPath', 'importName',
    'importNamePlaceholder', 'importConfirm', 'browse', 'renameSession', 'renamePlaceholder',
    'approvalRules', 'settings', 'cancel', 'delete'
  ]],
  ['extraCards', [
    'approve', 'reject'
  ]],
  ['thread', [
    'keepSteps', 'keepStepsOne', 'keepOriginal', 'you', 'planRunning', 'collapse', 'activePlan', 'planStepCount', 'planStepCountOne',
    'planConfirmationKind', 'startPlan', 'approve', 'cancel', 'refine', 'checkpointKind',
    'checkpointTitle', 'checkpointSub', 'continue', 'stop', 'revise', 'planRevisionKind',
    'rewritePlan', 'revisionMeta', 'approveRewrite', 'shellConfirmationKind', 'riskMedium',
    'execute', 'reject', 'alwaysAllow', 'pathAccessKind', 'allowRead', 'allowWrite',
    'alwaysAllowPrefix', 'userChoiceKind', 'optionCount', 'optionCountOne', 'subagent', 'copyMessage', 'editMessage',
    'copyResponse'
  ]],
  ['panel', [
    'renderError'
  ]],
  ['notifications', [
    'approvalTitle', 'inputTitle', 'planApprovalTitle', 'checkpointApprovalTitle', 'revisionTitle',
    'commandBody', 'readBody', 'writeBody', 'turnCompleteTitle', 'turnCompleteBody'
  ]],
];

// Keys whose English text is a format, with its placeholder names.
const FORMAT_KEYS: ReadonlyArray<readonly [string, readonly string[]]> = [
  ['about.upToDate', ['version']],
  ['about.updateAvailable', ['version']],
  ['about.checkFailed', ['message']],
  ['composer.queueCount', ['n']],
  ['composer.busySkill', ['name']],
  ['settings.qqSummaryAppId', ['appId']],
  ['settings.qqSummaryDetail', ['appId', 'environment', 'access']],
  ['settings.qqAccessOwner', ['openId']],
  ['settings.qqAccessOwnerWithAllowlist', ['openId', 'count']],
  ['settings.qqAccessAllowlist', ['count']],
  ['settings.qqAccessRuntime', ['openId']],
  ['settings.apiKeySet', ['prefix']],
  ['settings.defaultModelCurrent', ['model']],
  ['settings.modelCustomActive', ['model']],
  ['settings.mcpConfigured', ['count']],
  ['settings.parseError', ['error']],
  ['settings.skillsLoaded', ['count']],
  ['markdown.externalLinkTitle', ['href']],
  ['markdown.localLinkTitle', ['href']],
  ['app.toast.exportFailed', ['error']],
  ['app.toast.langSwitched', ['lang']],
  ['app.toast.modelSwitched', ['model']],
  ['app.toast.effortSwitched', ['effort']],
  ['app.toast.modeSwitched', ['mode']],
  ['app.cmd.setMode', ['mode']],
  ['app.cmd.setEffort', ['effort']],
  ['app.skill.generic', ['scope', 'runAs']],
  ['app.update.available', ['current', 'latest']],
  ['app.update.downloading', ['downloaded', 'total', 'pct']],
  ['app.update.downloadingUnknown', ['downloaded']],
  ['app.session.new', ['workspace']],
  ['app.session.format', ['month', 'day', 'hour', 'minute']],
  ['cards.compactionMeta', ['chars']],
  ['statusbar.switchWorkspace', ['workspace']],
  ['contextPanel.filesCount', ['count']],
  ['contextPanel.filesCountOne', ['count']],
  ['contextPanel.openFile', ['path']],
  ['contextPanel.copyPath', ['path']],
  ['contextPanel.mcpReadyAll', ['count']],
  ['contextPanel.mcpReadySome', ['ready', 'count']],
  ['contextPanel.mcpTools', ['count']],
  ['contextPanel.mcpToolsOne', ['count']],
  ['contextPanel.itemCount', ['count']],
  ['contextPanel.itemCountOne', ['count']],
  ['sidebarPanel.sessionTitle', ['month', 'day', 'hour', 'minute']],
  ['sidebarPanel.minutesAgo', ['n']],
  ['sidebarPanel.hoursAgo', ['n']],
  ['sidebarPanel.daysAgo', ['n']],
  ['sidebarPanel.weeksAgo', ['n']],
  ['sidebarPanel.switchWorkspace', ['workspace']],
  ['sidebarPanel.messageCount', ['count']],
  ['sidebarPanel.messageCountOne', ['count']],
  ['sidebarPanel.importSessionCount', ['count']],
  ['sidebarPanel.importSessionCountOne', ['count']],
  ['sidebarPanel.importResult', ['imported', 'skipped', 'failed']],
  ['sidebarPanel.importResultOne', ['imported', 'skipped', 'failed']],
  ['thread.keepSteps', ['n']],
  ['thread.keepStepsOne', ['n']],
  ['thread.planRunning', ['step', 'total']],
  ['thread.planStepCount', ['count']],
  ['thread.planStepCountOne', ['count']],
  ['thread.checkpointTitle', ['completed', 'total']],
  ['thread.checkpointSub', ['completed', 'total']],
  ['thread.riskMedium', ['kind']],
  ['thread.alwaysAllow', ['prefix']],
  ['thread.alwaysAllowPrefix', ['prefix']],
  ['thread.optionCount', ['count']],
  ['thread.optionCountOne', ['count']],
  ['panel.renderError', ['panel']],
  ['notifications.commandBody', ['command']],
  ['notifications.readBody', ['path']],
  ['notifications.writeBody', ['path']],
];

// German deliberately shows the English text for these.
const GERMAN_FALLBACKS = [
  'sidebarPanel.workspace',
  'sidebarPanel.noWorkspace',
  'sidebarPanel.pickWorkspace',
  'sidebarPanel.switchWorkspace',
];

const SHORTCUT_TEXT_KEYS = ['app.titlebar.sidebar', 'app.tab.newTabTitle', 'statusbar.jobsTip'];

const MARKUP_KEY = 'settings.mcpSpecFormat';

const capitalize = (s: string): string => s.charAt(0).toUpperCase() + s.slice(1);

// Keys composed at run time from a prefix and a variable part.
const RUNTIME_KEYS: readonly string[] = [
  ...['general', 'models', 'mcp', 'skills', 'memory', 'rules', 'billing', 'shortcuts'].flatMap(
    (page) => [`settings.page${capitalize(page)}Label`, `settings.page${capitalize(page)}Desc`],
  ),
  ...['graphite', 'sandstone', 'porcelain', 'midnight'].flatMap((style) => [
    `settings.themeStyle${capitalize(style)}`,
    `settings.themeStyle${capitalize(style)}Desc`,
    `statusbar.themeStyle${capitalize(style)}`,
  ]),
  ...['metaso', 'tavily', 'perplexity', 'exa', 'brave', 'ollama'].map(
    (engine) => `settings.webSearchApiKey.${engine}`,
  ),
  ...['low', 'medium', 'high', 'max'].map((level) => `effort.${level}Desc`),
];

const EXPECTED_KEYS = KEY_LIST.flatMap(([prefix, names]) => names.map((n) => `${prefix}.${n}`));

/** Every leaf of a nested dictionary, by dotted path (non-text leaves included). */
function flatten(node: unknown, prefix = '', out = new Map<string, unknown>()): Map<string, unknown> {
  if (typeof node === 'object' && node !== null) {
    for (const [key, value] of Object.entries(node)) flatten(value, prefix ? `${prefix}.${key}` : key, out);
  } else {
    out.set(prefix, node);
  }
  return out;
}

const sorted = (keys: Iterable<string>): string[] => [...keys].sort();

const placeholders = (text: string): string[] =>
  [...new Set([...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]))].sort();

const SOURCES: ReadonlyArray<readonly [string, unknown]> = [
  ['en', en],
  ['zh-CN', zhCN],
  ['de', de],
];

const englishTexts = flatten(en) as Map<string, string>;
const resolved = getSupportedLangs().map((lang) => [lang, flatten(getDictionary(lang))] as const);

describe('dictionary key sets', () => {
  it('the key list has no duplicates', () => {
    expect(new Set(EXPECTED_KEYS).size).toBe(EXPECTED_KEYS.length);
  });

  it('English defines exactly the interface keys', () => {
    expect(sorted(englishTexts.keys())).toEqual(sorted(EXPECTED_KEYS));
  });

  it('Chinese has a text for every key', () => {
    expect(sorted(flatten(zhCN).keys())).toEqual(sorted(EXPECTED_KEYS));
  });

  it('German source has every key except the four English fall-backs', () => {
    const expected = EXPECTED_KEYS.filter((k) => !GERMAN_FALLBACKS.includes(k));
    expect(sorted(flatten(de).keys())).toEqual(sorted(expected));
  });

  it.each(SOURCES)('every %s value is a non-blank text', (_lang, dict) => {
    const bad = [...flatten(dict)].filter(([, v]) => typeof v !== 'string' || v.trim() === '');
    expect(bad).toEqual([]);
  });

  it.each(resolved)('%s resolves every key to a text', (_lang, texts) => {
    expect(sorted(texts.keys())).toEqual(sorted(EXPECTED_KEYS));
    expect([...texts.values()].every((v) => typeof v === 'string')).toBe(true);
  });

  it('German shows the English text for the fall-back keys', () => {
    const german = flatten(getDictionary('de'));
    for (const key of GERMAN_FALLBACKS) expect(german.get(key)).toBe(englishTexts.get(key));
  });
});

describe('dictionary texts', () => {
  it('English formats are exactly the listed keys with their placeholders', () => {
    const actual = [...englishTexts]
      .map(([key, text]) => [key, placeholders(text)] as const)
      .filter(([, names]) => names.length > 0);
    const expected = FORMAT_KEYS.map(([key, names]) => [key, [...names].sort()] as const);
    expect(new Map(actual)).toEqual(new Map(expected));
  });

  it.each(resolved)('%s keeps the placeholders of every English text', (_lang, texts) => {
    const mismatched = [...englishTexts]
      .filter(([key, text]) => {
        const other = texts.get(key);
        return typeof other !== 'string' || placeholders(other).join() !== placeholders(text).join();
      })
      .map(([key]) => key);
    expect(mismatched).toEqual([]);
  });

  it.each(resolved)('%s keeps "⌘" in the shortcut texts', (_lang, texts) => {
    for (const key of SHORTCUT_TEXT_KEYS) expect(texts.get(key), key).toContain('⌘');
  });

  it.each(resolved)('%s markup text holds exactly two code elements', (_lang, texts) => {
    const text = texts.get(MARKUP_KEY) as string;
    const tags = text.match(/<[^>]*>/g) ?? [];
    expect(tags).toEqual(['<code>', '</code>', '<code>', '</code>']);
    expect(text.replace(/<\/?code>/g, '')).not.toMatch(/[<>]/);
    // Each element has content.
    expect(text).not.toMatch(/<code>\s*<\/code>/);
  });

  it.each(resolved)('%s has every key composed at run time', (_lang, texts) => {
    const missing = RUNTIME_KEYS.filter((key) => typeof texts.get(key) !== 'string');
    expect(missing).toEqual([]);
  });
});

