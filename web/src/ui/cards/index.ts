export { parseEditResult, type DiffLine, type EditFileBlock } from './parse-edit-result';
