// The reference analysis for the differential tests: acorn parses, and
// eslint-scope resolves, the same texts as js-scope-dump, and this prints
// the same JSON lines.
//
// Records come on stdin as "MODE LENGTH\n" followed by LENGTH bytes of
// UTF-8 (MODE: module, expression or statement). The browser modes wrap the
// text as analyze_browser_source does and apply the same wrapper-shape rule
// (with acorn's preserveParens, so the returned parenthesized expression is
// a node); the scope analysis runs on a second parse without preserveParens,
// which eslint-scope needs. Unresolved references are the global scope's
// `through` list, plus the references to a function's implicit `arguments`
// (which eslint-scope binds and we leave free). Offsets are turned from
// UTF-16 units into UTF-8 bytes.
//
// With --time, prints instead the seconds that parsing and scope analysis
// took over all records (one parse each, no wrapper check): the benchmark
// peer.
'use strict';

const acorn = require('/usr/share/nodejs/acorn');
const eslintScope = require('/usr/share/nodejs/eslint-scope');

const PREFIX = {
  expression: 'async function __zarvo_browser_expression__() { return (\n',
  statement: 'async function __zarvo_browser_expression__() {\n',
};
const SUFFIX = {expression: '\n); }', statement: '\n}'};

function utf8Offsets(text) {
  // offsets[i] = UTF-8 byte offset of UTF-16 index i.
  const offsets = new Uint32Array(text.length + 1);
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    offsets[i] = bytes;
    const unit = text.charCodeAt(i);
    if (unit < 0x80) bytes += 1;
    else if (unit < 0x800) bytes += 2;
    else if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length &&
             text.charCodeAt(i + 1) >= 0xdc00 && text.charCodeAt(i + 1) <= 0xdfff) {
      offsets[i + 1] = bytes;  // never an identifier boundary
      bytes += 4;
      i++;
    } else bytes += 3;
  }
  offsets[text.length] = bytes;
  return offsets;
}

function parse(text, preserveParens) {
  return acorn.parse(text, {ecmaVersion: 'latest', sourceType: 'module', preserveParens, ranges: true});
}

function wrapperIntact(ast, mode, prefixLength, inputLength) {
  if (ast.body.length !== 1) return false;
  const fn = ast.body[0];
  if (fn.type !== 'FunctionDeclaration' || fn.start !== 0) return false;
  const open = prefixLength - 2;
  const close = prefixLength + inputLength + 2;
  if (mode === 'statement') return fn.body.start === open && fn.body.end === close;
  const statements = fn.body.body;
  if (statements.length !== 1 || statements[0].type !== 'ReturnStatement') return false;
  const argument = statements[0].argument;
  return argument !== null && argument.type === 'ParenthesizedExpression' && argument.start === open &&
         argument.end === close;
}

function unresolved(ast) {
  const manager = eslintScope.analyze(ast, {ecmaVersion: 2022, sourceType: 'module'});
  const found = [];
  for (const reference of manager.globalScope.through) found.push(reference.identifier);
  for (const scope of manager.scopes) {
    for (const variable of scope.variables) {
      if (variable.name === 'arguments' && variable.defs.length === 0) {
        for (const reference of variable.references) found.push(reference.identifier);
      }
    }
  }
  return found;
}

function analyse(mode, text) {
  const wrapped = mode === 'module' ? text : PREFIX[mode] + text + SUFFIX[mode];
  let ast;
  try {
    ast = parse(wrapped, true);
  } catch (error) {
    return {ok: false, why: String(error.message)};
  }
  if (mode !== 'module' && !wrapperIntact(ast, mode, PREFIX[mode].length, text.length)) {
    return {ok: false, why: 'wrapper'};
  }
  // acorn checks some rules only without preserveParens (`delete (x)`):
  // the text must pass both parses.
  let plain;
  try {
    plain = parse(wrapped, false);
  } catch (error) {
    return {ok: false, why: String(error.message)};
  }
  const offsets = utf8Offsets(wrapped);
  const prefixBytes = mode === 'module' ? 0 : Buffer.byteLength(PREFIX[mode]);
  const inputBytes = Buffer.byteLength(text);
  const references = [];
  for (const identifier of unresolved(plain)) {
    const start = offsets[identifier.start];
    const end = offsets[identifier.end];
    if (mode === 'module') {
      references.push([identifier.name, start, end]);
    } else if (start >= prefixBytes && end <= prefixBytes + inputBytes && start < end) {
      references.push([identifier.name, start - prefixBytes, end - prefixBytes]);
    }
  }
  references.sort((a, b) => a[1] - b[1] || a[2] - b[2] ||
                  Buffer.compare(Buffer.from(a[0]), Buffer.from(b[0])));
  return {ok: true, references};
}

function readRecords(input) {
  const records = [];
  let at = 0;
  while (at < input.length) {
    const newline = input.indexOf(10, at);
    const [mode, length] = input.toString('utf8', at, newline).split(' ');
    const start = newline + 1;
    records.push([mode, input.toString('utf8', start, start + Number(length))]);
    at = start + Number(length);
  }
  return records;
}

const chunks = [];
process.stdin.on('data', (chunk) => chunks.push(chunk));
process.stdin.on('end', () => {
  const records = readRecords(Buffer.concat(chunks));
  if (process.argv.includes('--time')) {
    // Parse and resolve every record once, best of five rounds.
    let best = Infinity;
    let parseBest = Infinity;
    for (let round = 0; round < 5; round++) {
      let parseTime = 0n;
      const begin = process.hrtime.bigint();
      for (const [mode, text] of records) {
        const wrapped = mode === 'module' ? text : PREFIX[mode] + text + SUFFIX[mode];
        const parseBegin = process.hrtime.bigint();
        let ast;
        try {
          ast = parse(wrapped, false);
        } catch (error) {
          parseTime += process.hrtime.bigint() - parseBegin;
          continue;
        }
        parseTime += process.hrtime.bigint() - parseBegin;
        eslintScope.analyze(ast, {ecmaVersion: 2022, sourceType: 'module'}).globalScope.through.length;
      }
      best = Math.min(best, Number(process.hrtime.bigint() - begin) / 1e9);
      parseBest = Math.min(parseBest, Number(parseTime) / 1e9);
    }
    process.stdout.write(JSON.stringify({seconds: best, parse_seconds: parseBest}) + '\n');
    return;
  }
  const out = [];
  for (const [mode, text] of records) out.push(JSON.stringify(analyse(mode, text)));
  process.stdout.write(out.join('\n') + (out.length ? '\n' : ''));
});
