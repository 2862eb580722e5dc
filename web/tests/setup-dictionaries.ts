// Every language's texts are in before a test runs, so that a switch in a test is at once.
import { getSupportedLangs, loadDictionary } from '../src/i18n';

await Promise.all(getSupportedLangs().map(loadDictionary));
