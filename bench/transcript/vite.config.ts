// Bundles the transcript benchmark's page script (page.js with the shared seeded generator).
import { pageScriptConfig } from '../page-script.config';

export default pageScriptConfig(import.meta.url, 'page.js');
