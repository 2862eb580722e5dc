export { COMPACTION_SUMMARY_MARKER, isCompactionSummary, stripCompactionMarker } from './compaction';
export { TWO_TOKEN_WRAPPERS, derivePrefix } from './derive-prefix';
