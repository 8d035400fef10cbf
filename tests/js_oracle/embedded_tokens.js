// The reference for the embedded body scanner's soundness test: reads a JSON
// array of texts on stdin and prints, per text, null when acorn's tokenizer
// refuses it, else whether some string, template or block comment token
// holds a line break (LF, CR, U+2028, U+2029).
'use strict';

const acorn = require('/usr/share/nodejs/acorn');

const BREAK = /[\n\r\u2028\u2029]/;

function spansLine(text) {
  let spans = false;
  const onComment = (block, body, start, end) => {
    if (block && BREAK.test(text.slice(start, end))) spans = true;
  };
  const tokens = acorn.tokenizer(text, {ecmaVersion: 'latest', allowHashBang: false, onComment});
  for (const token of tokens) {
    const label = token.type.label;
    if ((label === 'string' || label === 'template' || label === 'invalidTemplate') &&
        BREAK.test(text.slice(token.start, token.end))) {
      spans = true;
    }
  }
  return spans;
}

let input = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (chunk) => { input += chunk; });
process.stdin.on('end', () => {
  const results = JSON.parse(input).map((text) => {
    try {
      return spansLine(text);
    } catch (error) {
      return null;
    }
  });
  process.stdout.write(JSON.stringify(results));
});
