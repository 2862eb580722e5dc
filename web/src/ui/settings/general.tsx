// The general page: appearance, workspace and behaviour.
import { useEffect, useId, useState, type ReactElement } from 'react';
import { getLangLabel, getSupportedLangs, setLang, t, useLang } from '../../i18n';
import type { EditMode, ReasoningEffort, SettingsPatch, WebSearchEngine } from '../../protocol';
import { THEME_STYLES, themeForStyle, type FontFamily, type FontScale, type Theme, type ThemeStyle } from '../../theme';
import type { Settings } from '../../App/types';
import { EDIT_MODES, REASONING_EFFORTS } from '../../agent-options';
import {
  FONT_FAMILIES,
  FONT_SCALES,
  SEARCH_ENGINES,
  budgetPatch,
  budgetText,
  fontFamilyKey,
  fontScaleKey,
  searchEngineLabelKey,
  selectedEngine,
  systemEventsShown,
  themeStyleDescKey,
  themeStyleNameKey,
  trimmedTextPatch,
} from '../settings-logic';
import { SegCtrl, Section, SettingRow, rawOptions } from './rows';
import { WebSearchEngineCredentials } from './search-credentials';

export interface AppearanceProps {
  theme: Theme;
  themeStyle: ThemeStyle;
  fontScale: FontScale;
  fontFamily: FontFamily;
  customFontFamily: string;
  onSetTheme: (theme: Theme) => void;
  onSetThemeStyle: (style: ThemeStyle) => void;
  onSetFontScale: (scale: FontScale) => void;
  onSetFontFamily: (family: FontFamily) => void;
  onSetCustomFontFamily: (text: string) => void;
}

const CUSTOM_FONT_PLACEHOLDER = '"Microsoft YaHei", "PingFang SC", sans-serif';

function ThemeStyleRow({ themeStyle, onSetThemeStyle }: Pick<AppearanceProps, 'themeStyle' | 'onSetThemeStyle'>) {
  return (
    <SettingRow className="theme-style-row" name={t('settings.themeStyle')} hint={t('settings.themeStyleHint')}>
      <div className="style-grid">
        {THEME_STYLES.map((s) => (
          <button
            key={s}
            type="button"
            className="style-card"
            data-style={s}
            data-on={s === themeStyle ? 'true' : undefined}
            aria-pressed={s === themeStyle}
            onClick={() => onSetThemeStyle(s)}
          >
            <span className="style-card-head">
              <span className="style-name">{t(themeStyleNameKey(s))}</span>
              <span className="style-mode">
                {themeForStyle(s) === 'dark' ? t('settings.themeDark') : t('settings.themeLight')}
              </span>
            </span>
            <span className="style-swatches">
              <span />
              <span />
              <span />
            </span>
            <span className="style-desc">{t(themeStyleDescKey(s))}</span>
          </button>
        ))}
      </div>
    </SettingRow>
  );
}

function CustomFontRow({
  customFontFamily,
  onSetCustomFontFamily,
}: Pick<AppearanceProps, 'customFontFamily' | 'onSetCustomFontFamily'>) {
  const [draft, setDraft] = useState(customFontFamily);
  useEffect(() => setDraft(customFontFamily), [customFontFamily]);
  return (
    <SettingRow name={t('settings.customFontFamily')} hint={t('settings.customFontFamilyHint')}>
      <input
        className="field font-family-field"
        type="text"
        spellCheck={false}
        value={draft}
        placeholder={CUSTOM_FONT_PLACEHOLDER}
        onChange={(e) => {
          setDraft(e.target.value);
          onSetCustomFontFamily(e.target.value);
        }}
        onBlur={(e) => {
          const trimmed = e.target.value.trim();
          setDraft(trimmed);
          onSetCustomFontFamily(trimmed);
        }}
        onKeyDown={(e) => {
          if (e.key === 'Enter') e.currentTarget.blur();
        }}
      />
    </SettingRow>
  );
}

function LanguageRow() {
  const lang = useLang();
  return (
    <SettingRow name={t('settings.language')} hint={t('settings.languageHint')}>
      <SegCtrl
        options={getSupportedLangs().map((l) => ({ value: l, label: getLangLabel(l) }))}
        current={lang}
        onPick={setLang}
      />
    </SettingRow>
  );
}

function AppearanceSection(p: AppearanceProps) {
  return (
    <Section title={t('settings.appearanceSection')}>
      <SettingRow name={t('settings.theme')} hint={t('settings.themeHint')}>
        <SegCtrl
          options={[
            { value: 'dark', label: t('settings.themeDark') },
            { value: 'light', label: t('settings.themeLight') },
          ]}
          current={p.theme}
          onPick={p.onSetTheme}
        />
      </SettingRow>
      <ThemeStyleRow themeStyle={p.themeStyle} onSetThemeStyle={p.onSetThemeStyle} />
      <SettingRow name={t('settings.fontScale')} hint={t('settings.fontScaleHint')}>
        <SegCtrl
          options={FONT_SCALES.map((s) => ({ value: s, label: t(fontScaleKey(s)) }))}
          current={p.fontScale}
          onPick={p.onSetFontScale}
        />
      </SettingRow>
      <SettingRow name={t('settings.fontFamily')} hint={t('settings.fontFamilyHint')}>
        <SegCtrl
          options={FONT_FAMILIES.map((f) => ({ value: f, label: t(fontFamilyKey(f)) }))}
          current={p.fontFamily}
          onPick={p.onSetFontFamily}
        />
      </SettingRow>
      {p.fontFamily === 'custom' && (
        <CustomFontRow customFontFamily={p.customFontFamily} onSetCustomFontFamily={p.onSetCustomFontFamily} />
      )}
      <LanguageRow />
    </Section>
  );
}

interface AgentRowsProps {
  settings: Settings;
  onSave: (patch: SettingsPatch) => void;
}

function WorkspaceSection({ settings, onSave, onPickWorkspace }: AgentRowsProps & { onPickWorkspace: () => void }) {
  // Filled once when the page is shown; later snapshots do not refill it.
  const [editor, setEditor] = useState(() => settings.editor ?? '');
  return (
    <Section title={t('settings.workspaceSection')}>
      <SettingRow
        name={t('settings.currentWorkspace')}
        hint={settings.workspaceDir ? settings.workspaceDir : t('settings.notSelected')}
      >
        <button type="button" className="btn" onClick={onPickWorkspace}>
          {t('settings.workspaceChange')}
        </button>
      </SettingRow>
      <SettingRow name={t('settings.editor')} hint={t('settings.editorHint')}>
        <input
          className="field mono"
          type="text"
          spellCheck={false}
          value={editor}
          placeholder="cursor --goto"
          onChange={(e) => setEditor(e.target.value)}
          onBlur={(e) => onSave(trimmedTextPatch('editor', e.target.value))}
        />
      </SettingRow>
    </Section>
  );
}

/** The four reasoning-effort buttons; also on the models page. */
export function EffortRow({ settings, onSave }: AgentRowsProps): ReactElement {
  return (
    <SettingRow name={t('settings.reasoningEffort')} hint={t('settings.reasoningEffortHint')}>
      <SegCtrl<ReasoningEffort>
        options={rawOptions(REASONING_EFFORTS)}
        current={settings.reasoningEffort}
        onPick={(reasoningEffort) => onSave({ reasoningEffort })}
      />
    </SettingRow>
  );
}

/** The four edit-gate buttons; also on the rules page. */
export function EditGateButtons({ settings, onSave }: AgentRowsProps): ReactElement {
  return (
    <SegCtrl<EditMode>
      options={rawOptions(EDIT_MODES)}
      current={settings.editMode}
      onPick={(editMode) => onSave({ editMode })}
    />
  );
}

/**
 * The budget cap, read as a decimal number in the user's own text. An entry that is not a
 * finite number sends nothing: the field returns to the cap in force and says why.
 */
function BudgetRow({ settings, onSave }: AgentRowsProps) {
  // Filled once when the page is shown; later snapshots do not refill it.
  const [budget, setBudget] = useState(() => budgetText(settings.budgetUsd));
  const [invalid, setInvalid] = useState(false);
  const noteId = useId();
  return (
    <SettingRow name={t('settings.budget')} hint={t('settings.budgetHint')}>
      <div className="field-with-note">
        <input
          className="field"
          type="text"
          inputMode="decimal"
          spellCheck={false}
          autoComplete="off"
          value={budget}
          placeholder={t('settings.budgetPlaceholder')}
          aria-invalid={invalid || undefined}
          aria-describedby={invalid ? noteId : undefined}
          onChange={(e) => {
            setBudget(e.target.value);
            setInvalid(false);
          }}
          onBlur={(e) => {
            const patch = budgetPatch(e.target.value);
            if (patch) {
              onSave(patch);
              return;
            }
            setBudget(budgetText(settings.budgetUsd));
            setInvalid(true);
          }}
        />
        {invalid && (
          <div id={noteId} className="field-note" role="alert">
            {t('settings.budgetInvalid')}
          </div>
        )}
      </div>
    </SettingRow>
  );
}

function BehaviorSection({ settings, onSave }: AgentRowsProps) {
  const shown = systemEventsShown(settings);
  return (
    <Section title={t('settings.behaviorSection')}>
      <EffortRow settings={settings} onSave={onSave} />
      <SettingRow name={t('settings.editMode')} hint={t('settings.editModeHint')}>
        <EditGateButtons settings={settings} onSave={onSave} />
      </SettingRow>
      <SettingRow name={t('settings.showSystemEvents')} hint={t('settings.showSystemEventsHint')}>
        <SegCtrl
          options={[
            { value: 'shown', label: t('settings.shown') },
            { value: 'hidden', label: t('settings.hidden') },
          ]}
          current={shown ? 'shown' : 'hidden'}
          onPick={(v) => onSave({ showSystemEvents: v === 'shown' })}
        />
      </SettingRow>
      <BudgetRow settings={settings} onSave={onSave} />
      <SettingRow name={t('settings.webSearchEngine')} hint={t('settings.webSearchEngineNote')}>
        <select
          className="field"
          value={selectedEngine(settings)}
          onChange={(e) => onSave({ webSearchEngine: e.target.value as WebSearchEngine })}
        >
          {SEARCH_ENGINES.map((engine) => (
            <option key={engine} value={engine}>
              {t(searchEngineLabelKey(engine))}
            </option>
          ))}
        </select>
      </SettingRow>
      <WebSearchEngineCredentials settings={settings} onSave={onSave} />
    </Section>
  );
}

export interface PageGeneralProps extends AppearanceProps, AgentRowsProps {
  onPickWorkspace: () => void;
}

export function PageGeneral(p: PageGeneralProps): ReactElement {
  return (
    <>
      <AppearanceSection {...p} />
      <WorkspaceSection settings={p.settings} onSave={p.onSave} onPickWorkspace={p.onPickWorkspace} />
      <BehaviorSection settings={p.settings} onSave={p.onSave} />
    </>
  );
}
