// Command line: run --root DIR [--port N] [--tls] [--config FILE]
import { loadConfig } from './config.js';
import { TestServer } from './server.js';

function usage(msg) {
    if (msg)
        console.error(`run: ${msg}`);
    console.error('usage: run --root DIR [--port N] [--tls] [--config FILE]');
    process.exit(2);
}

function parseArgs(argv) {
    const o = { port: 0, tls: false };
    for (let i = 0; i < argv.length; i++) {
        const a = argv[i];
        const value = () => {
            if (i + 1 >= argv.length)
                usage(`${a} needs a value`);
            return argv[++i];
        };
        if (a === '--root')
            o.root = value();
        else if (a === '--port')
            o.port = Number(value());
        else if (a === '--config')
            o.config = value();
        else if (a === '--tls')
            o.tls = true;
        else if (a === '--help' || a === '-h')
            usage();
        else
            usage(`unknown argument ${a}`);
    }
    if (!o.root)
        usage('--root is required');
    if (!Number.isInteger(o.port) || o.port < 0 || o.port > 65535)
        usage('--port must be a port number');
    return o;
}

const opts = parseArgs(process.argv.slice(2));
let server;
try {
    server = new TestServer({ root: opts.root, config: loadConfig(opts.config), tls: opts.tls });
} catch (e) {
    console.error(`run: ${e.message}`);
    process.exit(1);
}

// A fault in one request must not take the server down.
process.on('uncaughtException', (e) => console.error('uncaught:', e));
process.on('unhandledRejection', (e) => console.error('unhandled rejection:', e));

const stop = () => {
    server.close();
    process.exit(0);
};
process.on('SIGTERM', stop);
process.on('SIGINT', stop);

server.listen(opts.port).then((base) => {
    process.stdout.write(`listening ${base}\n`);
}, (e) => {
    console.error(`run: cannot listen: ${e.message}`);
    process.exit(1);
});
