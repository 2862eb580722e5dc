// The billing page: wallet balance, this session's cost and the cache hit rate.
import type { ReactElement } from 'react';
import { t } from '../../i18n';
import type { Currency } from '../../theme';
import type { Balance, UsageStats } from '../../App/types';
import { balanceLow, cacheHitRate, formatBalance, formatSessionCost, groupDigits } from '../settings-logic';

export function PageBilling({
  balance,
  usage,
  currency,
}: {
  balance: Balance | null;
  usage: UsageStats;
  currency: Currency;
}): ReactElement {
  return (
    <div className="bill-grid">
      <div className="bill-card">
        <div className="l">{t('settings.balanceLabel')}</div>
        <div className="v ok">{formatBalance(balance)}</div>
        <div className="sub">{balanceLow(balance) ? t('settings.balanceLow') : t('settings.balanceAvailable')}</div>
      </div>
      <div className="bill-card">
        <div className="l">{t('settings.sessionCost')}</div>
        <div className="v">{formatSessionCost(usage.totalCostUsd, currency)}</div>
        <div className="sub">prompt {groupDigits(usage.totalPromptTokens)} t</div>
      </div>
      <div className="bill-card">
        <div className="l">{t('settings.cacheHitRate')}</div>
        <div className="v acc">{cacheHitRate(usage.cacheHitTokens, usage.cacheMissTokens)}</div>
        <div className="sub">
          hit {groupDigits(usage.cacheHitTokens)} / miss {groupDigits(usage.cacheMissTokens)}
        </div>
      </div>
    </div>
  );
}
