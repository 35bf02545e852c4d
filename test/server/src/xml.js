// A small, strict XML reader with namespace resolution, enough for WebDAV request bodies.
// Malformed documents and undeclared or empty namespace prefixes are refused.

const ENTITIES = { lt: '<', gt: '>', amp: '&', quot: '"', apos: "'" };

function decodeEntities(s) {
    return s.replace(/&(#x[0-9a-fA-F]+|#[0-9]+|[a-zA-Z]+);/g, (all, e) => {
        if (e[0] === '#')
            return String.fromCodePoint(e[1] === 'x' ? parseInt(e.slice(2), 16) : parseInt(e.slice(1), 10));
        if (!(e in ENTITIES))
            throw new Error(`unknown entity &${e};`);
        return ENTITIES[e];
    });
}

const NAME = /^[A-Za-z_][\w.\-]*(:[A-Za-z_][\w.\-]*)?$/;

// Returns the root element: { ns, name, attrs, children: [element], text }.
export function parseXml(input) {
    const s = input.replace(/^\uFEFF/, '');
    let i = 0;
    const stack = [];
    let root = null;
    const nsStack = [{ xml: 'http://www.w3.org/XML/1998/namespace' }];

    const fail = (msg) => {
        throw new Error(`XML error at ${i}: ${msg}`);
    };

    while (i < s.length) {
        if (s[i] !== '<') {
            const j = s.indexOf('<', i);
            const text = s.slice(i, j < 0 ? s.length : j);
            if (stack.length)
                stack[stack.length - 1].text += decodeEntities(text);
            else if (text.trim())
                fail('text outside the root element');
            if (j < 0)
                break;
            i = j;
            continue;
        }
        if (s.startsWith('<?', i)) {
            const j = s.indexOf('?>', i);
            if (j < 0)
                fail('unterminated processing instruction');
            i = j + 2;
        } else if (s.startsWith('<!--', i)) {
            const j = s.indexOf('-->', i);
            if (j < 0)
                fail('unterminated comment');
            i = j + 3;
        } else if (s.startsWith('<![CDATA[', i)) {
            const j = s.indexOf(']]>', i);
            if (j < 0 || !stack.length)
                fail('bad CDATA section');
            stack[stack.length - 1].text += s.slice(i + 9, j);
            i = j + 3;
        } else if (s.startsWith('<!', i)) {
            fail('document type declarations are not accepted');
        } else if (s.startsWith('</', i)) {
            const j = s.indexOf('>', i);
            if (j < 0)
                fail('unterminated end tag');
            const qname = s.slice(i + 2, j).trim();
            const el = stack.pop();
            if (!el || el.qname !== qname)
                fail(`mismatched end tag </${qname}>`);
            nsStack.pop();
            i = j + 1;
        } else {
            const m = /^<([^\s/>]+)((?:\s+[^\s=/>]+\s*=\s*(?:"[^"]*"|'[^']*'))*)\s*(\/?)>/.exec(s.slice(i));
            if (!m)
                fail('malformed start tag');
            const qname = m[1];
            if (!NAME.test(qname))
                fail(`bad element name ${qname}`);
            const attrs = {};
            const re = /([^\s=]+)\s*=\s*("([^"]*)"|'([^']*)')/g;
            let a;
            while ((a = re.exec(m[2])) !== null) {
                if (a[1] in attrs)
                    fail(`duplicate attribute ${a[1]}`);
                attrs[a[1]] = decodeEntities(a[3] !== undefined ? a[3] : a[4]);
            }
            const scope = { ...nsStack[nsStack.length - 1] };
            for (const [k, v] of Object.entries(attrs)) {
                if (k === 'xmlns')
                    scope[''] = v;
                else if (k.startsWith('xmlns:')) {
                    if (v === '')
                        fail(`empty namespace for prefix ${k.slice(6)}`);
                    scope[k.slice(6)] = v;
                }
            }
            const colon = qname.indexOf(':');
            const prefix = colon < 0 ? '' : qname.slice(0, colon);
            const local = colon < 0 ? qname : qname.slice(colon + 1);
            const ns = scope[prefix];
            if (prefix && ns === undefined)
                fail(`undeclared namespace prefix ${prefix}`);
            const el = { qname, ns: ns || '', name: local, attrs, children: [], text: '' };
            if (stack.length)
                stack[stack.length - 1].children.push(el);
            else if (root)
                fail('more than one root element');
            else
                root = el;
            i += m[0].length;
            if (m[3] !== '/') {
                stack.push(el);
                nsStack.push(scope);
            }
        }
    }
    if (stack.length)
        fail(`unclosed element <${stack[stack.length - 1].qname}>`);
    if (!root)
        fail('no root element');
    return root;
}
