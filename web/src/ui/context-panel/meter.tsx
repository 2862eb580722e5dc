import { memo, type ReactElement } from 'react';
import { t } from '../../i18n';
import type { UsageStats } from '../../App/types';
import { CONTEXT_MAX_TOKENS, contextMeter, formatCount } from '../panels-logic';

/** How full the model's context is: reserved, cached and used against the window. */
export const MeterBlock = memo(function MeterBlock({ usage }: { usage: UsageStats }): ReactElement {
  const m = contextMeter(usage);
  return (
    <div className="ctx-block">
      <div className="h">
        {t('contextPanel.contextTokens')}
        <span className="right">
          {formatCount(m.total)} / {formatCount(CONTEXT_MAX_TOKENS)}
        </span>
      </div>
      <div className="meter">
        <span className="rsvd" style={{ width: `${m.pct.reserved}%` }} />
        <span className="cached" style={{ width: `${m.pct.cached}%` }} />
        <span className="used" style={{ width: `${m.pct.used}%` }} />
      </div>
      <div className="legend">
        <span className="l">
          <span className="sw r" />
          {t('contextPanel.reservedKey')} <span className="v">{formatCount(m.reserved)}</span>
        </span>
        <span className="l">
          <span className="sw c" />
          {t('contextPanel.cacheKey')} <span className="v">{formatCount(m.cached)}</span>
        </span>
        <span className="l">
          <span className="sw u" />
          {t('contextPanel.usedKey')} <span className="v">{formatCount(m.used)}</span>
        </span>
        <span className="l">
          {t('contextPanel.freeKey')} <span className="v">{formatCount(m.free)}</span>
        </span>
      </div>
    </div>
  );
});
