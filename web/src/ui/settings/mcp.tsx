// The MCP servers page: configured specs and the add field.
import { useState, type ReactElement } from 'react';
import { I } from '../../icons';
import { t } from '../../i18n';
import type { McpSpecInfo } from '../../App/types';
import { mcpSpecToAdd, splitCodeMarkup } from '../settings-logic';
import { Controls, Section, SettingRow, mutedNoteStyle } from './rows';

const SPEC_PLACEHOLDER = 'fs=npx -y @modelcontextprotocol/server-filesystem .';

/** The spec-format hint: its `<code>` runs become code elements, the rest stays text. */
function SpecFormatHint() {
  return (
    <>
      {splitCodeMarkup(t('settings.mcpSpecFormat')).map((run, i) =>
        run.code ? <code key={i}>{run.text}</code> : <span key={i}>{run.text}</span>,
      )}
    </>
  );
}

export function PageMCP({
  mcpSpecs,
  mcpBridged,
  onAddMcpSpec,
  onRemoveMcpSpec,
}: {
  mcpSpecs: readonly McpSpecInfo[];
  mcpBridged: boolean;
  onAddMcpSpec: (spec: string) => void;
  onRemoveMcpSpec: (raw: string) => void;
}): ReactElement {
  const [text, setText] = useState('');
  const add = () => {
    const spec = mcpSpecToAdd(text);
    if (spec === null) return;
    onAddMcpSpec(spec);
    setText('');
  };
  return (
    <>
      <Section
        title={
          <>
            {t('settings.mcpConfigured', { count: mcpSpecs.length })}{' '}
            <small style={{ color: mcpBridged ? 'var(--accent)' : 'var(--muted)' }}>
              {mcpBridged ? t('settings.mcpBridged') : t('settings.mcpNotBridged')}
            </small>
          </>
        }
      >
        {mcpSpecs.length === 0 ? (
          <div style={mutedNoteStyle(16)}>{t('settings.mcpEmpty')}</div>
        ) : (
          mcpSpecs.map((spec) => (
            <div key={spec.raw} className="scard">
              <div className="top">
                <span className="ico">
                  <I.wrench />
                </span>
                <div className="mcp-spec-body">
                  <div className="nm">{spec.name || '(anonymous)'}</div>
                  <div className="sub mcp-spec-summary" title={spec.summary}>
                    {spec.summary}
                  </div>
                </div>
                <button type="button" className="btn ghost mcp-remove" onClick={() => onRemoveMcpSpec(spec.raw)}>
                  {t('settings.mcpRemove')}
                </button>
              </div>
              {spec.parseError !== undefined && (
                <div className="desc" style={{ color: 'var(--danger)' }}>
                  {t('settings.parseError', { error: spec.parseError })}
                </div>
              )}
            </div>
          ))
        )}
      </Section>
      <Section title={t('settings.mcpAddSection')}>
        <SettingRow name={t('settings.mcpSpecLabel')} hint={<SpecFormatHint />}>
          <Controls>
            <input
              className="field mono"
              type="text"
              spellCheck={false}
              value={text}
              placeholder={SPEC_PLACEHOLDER}
              onChange={(e) => setText(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') {
                  e.preventDefault();
                  add();
                }
              }}
            />
            <button type="button" className="btn primary" disabled={text.trim() === ''} onClick={add}>
              {t('settings.mcpAdd')}
            </button>
          </Controls>
        </SettingRow>
      </Section>
    </>
  );
}
