import type { ReactElement } from 'react';
import { t } from '../../i18n';
import { I } from '../../icons';
import type { McpSpecInfo } from '../../App/types';
import { mcpHeaderRight, mcpLight, mcpSuffix } from '../panels-logic';

export interface ToolsPageProps {
  mcpSpecs: readonly McpSpecInfo[];
  mcpBridged: boolean;
}

/** The configured MCP servers and their state. */
export function ToolsPage({ mcpSpecs, mcpBridged }: ToolsPageProps): ReactElement {
  return (
    <div className="ctx-block">
      <div className="h">
        {t('contextPanel.mcpTitle')}
        <span className="right">{mcpHeaderRight(mcpSpecs, mcpBridged)}</span>
      </div>
      {mcpSpecs.length === 0 ? (
        <div className="ctx-empty">{t('contextPanel.mcpEmpty')}</div>
      ) : (
        mcpSpecs.map((spec) => (
          <div key={spec.raw} className="mcp-row">
            <span className="ico">
              <I.wrench />
            </span>
            <div className="body">
              <div className="n">{spec.name || spec.summary}</div>
              <div className="m">
                {spec.transport}
                {mcpSuffix(spec)}
              </div>
            </div>
            <span className="status" data-s={mcpLight(spec)} />
          </div>
        ))
      )}
    </div>
  );
}
