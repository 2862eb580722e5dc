// Bundles the transcript benchmark's page script (page.js with the shared seeded generator
// and the layers it streams into, which bundle their own copy of the interface's code).
import { pageScriptConfig } from '../page-script.config';

const config = pageScriptConfig(import.meta.url, 'page.js');
const rolldown = config.build!.rolldownOptions!;
const onLog = rolldown.onLog!;
// The bundled Markdown's `import.meta` (its worker's address and lazy imports) is unused:
// the page hands the worker's address over and the imports are inlined.
rolldown.onLog = (level, log, handler) => {
  if (log.code !== 'EMPTY_IMPORT_META') onLog(level, log, handler);
};

export default config;
