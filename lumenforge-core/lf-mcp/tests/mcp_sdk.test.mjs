// The tool server through the MCP client library that other applications use. Started
// by mcp_sdk_test.cpp, which builds the world described in $MCP_FIXTURE.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { McpError, ResultSchema } from '@modelcontextprotocol/sdk/types.js';

const fixture = JSON.parse(readFileSync(process.env.MCP_FIXTURE, 'utf8'));

const TOOLS = ['list_folder', 'read_file', 'file_info', 'find_by_name', 'search_files'];
const READ_ONLY = { readOnlyHint: true, openWorldHint: false };
const OFF = 'Quillon does not share knowledge with other apps. Turn it on in Quillon AI › Privacy.';
const NO_AI = 'Quillon AI is not on. Turn it on in Quillon Settings › AI.';

// The server's environment for one set-up; a null value leaves the variable unset.
function environment(setup) {
    const env = {};
    for (const [name, value] of Object.entries(fixture.setups[setup])) env[name] = value ?? undefined;
    return env;
}

function transportFor(setup) {
    return new StdioClientTransport({
        command: fixture.program,
        args: ['--mcp'],
        env: environment(setup),
        cwd: fixture.cwd,
        stderr: 'pipe',
    });
}

// A connected client; closed (and the server ended) when the test ends.
async function connect(t, setup) {
    const client = new Client({ name: 'quillon-sdk-test', version: '1.0.0' });
    await client.connect(transportFor(setup));
    t.after(() => client.close());
    return client;
}

async function call(client, name, args) {
    const result = await client.callTool({ name, arguments: args });
    assert.equal(result.content.length, 1);
    assert.equal(result.content[0].type, 'text');
    return { text: result.content[0].text, isError: result.isError };
}

test('connecting settles on a version and names the server', async (t) => {
    const client = await connect(t, 'ready');
    assert.deepEqual(client.getServerVersion(), { name: 'quillon', title: 'Quillon', version: fixture.version });
    assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: false } });
    assert.equal(
        client.getInstructions(),
        "Read-only access to the folders the user added to Quillon's knowledge base.",
    );
    assert.deepEqual(await client.ping(), {});
});

test('five read-only tools with the index, four without it', async (t) => {
    const ready = await connect(t, 'ready');
    const listed = await ready.listTools();
    assert.deepEqual(
        listed.tools.map((tool) => tool.name),
        TOOLS,
    );
    for (const tool of listed.tools) {
        assert.deepEqual(tool.annotations, READ_ONLY, tool.name);
        assert.equal(tool.inputSchema.type, 'object', tool.name);
        assert.equal(typeof tool.description, 'string', tool.name);
    }

    const bare = await connect(t, 'no_index');
    assert.deepEqual(
        (await bare.listTools()).tools.map((tool) => tool.name),
        TOOLS.slice(0, 4),
    );
});

test('every tool answers', async (t) => {
    const client = await connect(t, 'ready');
    const listing = await call(client, 'list_folder', { path: fixture.docs });
    assert.equal(listing.isError, false, listing.text);
    assert.match(listing.text, /backups\.md/);

    const read = await call(client, 'read_file', { path: join(fixture.docs, 'garden.txt') });
    assert.equal(read.isError, false, read.text);
    assert.match(read.text, /Plant the garden beds in April/);

    const info = await call(client, 'file_info', { path: join(fixture.docs, 'backups.md') });
    assert.equal(info.isError, false, info.text);

    const found = await call(client, 'find_by_name', { pattern: 'garden', scope: fixture.docs });
    assert.equal(found.isError, false, found.text);
    assert.match(found.text, /garden\.txt/);

    const searched = await call(client, 'search_files', { query: 'backup rotation', k: 5 });
    assert.equal(searched.isError, false, searched.text);
    assert.match(searched.text, /<hit /);
    assert.ok(searched.text.includes(join(fixture.docs, 'backups.md')), searched.text);
    // The folder removed from Knowledge is still in the index, but never comes back.
    assert.ok(!searched.text.includes(fixture.old), searched.text);
});

test('paths the tools refuse', async (t) => {
    const client = await connect(t, 'ready');
    const cases = [
        [{ path: fixture.outside }, 'that path is outside the shared folders'],
        [{ path: join(fixture.old, 'legacy.md') }, 'that path was removed from Knowledge'],
        [{ path: join(fixture.private, 'diary.txt') }, "the user's privacy rules keep that path from AI"],
        [{ path: join(fixture.secret, 'keys.txt') }, "the user's privacy rules keep that path from AI"],
        [{ path: 'Docs/garden.txt' }, 'give an absolute path'],
    ];
    for (const [args, message] of cases) {
        const answer = await call(client, 'read_file', args);
        assert.equal(answer.isError, true, args.path);
        assert.equal(answer.text, message, args.path);
    }
    const removed = await call(client, 'list_folder', { path: fixture.old });
    assert.deepEqual(removed, { text: 'that path was removed from Knowledge', isError: true });
});

test('privacy mode keeps every path from the client', async (t) => {
    const client = await connect(t, 'privacy');
    const listing = await call(client, 'list_folder', { path: fixture.docs });
    assert.equal(listing.isError, true, listing.text);
    const read = await call(client, 'read_file', { path: join(fixture.docs, 'garden.txt') });
    assert.equal(read.isError, true, read.text);
    const searched = await call(client, 'search_files', { query: 'backup rotation' });
    assert.match(searched.text, /no matches/);
});

test('an unknown method is a protocol error', async (t) => {
    const client = await connect(t, 'ready');
    await assert.rejects(client.request({ method: 'quillon/unknown' }, ResultSchema), (error) => {
        assert.ok(error instanceof McpError);
        assert.equal(error.code, -32601);
        assert.match(error.message, /unknown method quillon\/unknown/);
        return true;
    });
    const discovered = await client.request({ method: 'server/discover' }, ResultSchema);
    assert.deepEqual(discovered.supportedVersions, ['2026-07-28', '2025-11-25', '2025-06-18', '2025-03-26', '2024-11-05']);
    assert.equal(discovered.instructions, undefined);
});

// One request over the client library's transport, without the initialisation that a
// refused server turns down.
async function rawRequest(setup, message) {
    const transport = transportFor(setup);
    const reply = new Promise((resolve, reject) => {
        transport.onmessage = resolve;
        transport.onerror = reject;
    });
    await transport.start();
    try {
        await transport.send(message);
        return await reply;
    } finally {
        await transport.close();
    }
}

for (const [setup, refusal] of [
    ['mcp_off', OFF],
    ['ai_off', NO_AI],
    ['no_home', OFF],
]) {
    test(`a refused server (${setup}) answers ping and turns the client away`, async () => {
        const pong = await rawRequest(setup, { jsonrpc: '2.0', id: 1, method: 'ping' });
        assert.deepEqual(pong, { jsonrpc: '2.0', id: 1, result: {} });

        const client = new Client({ name: 'quillon-sdk-test', version: '1.0.0' });
        await assert.rejects(client.connect(transportFor(setup)), (error) => {
            assert.ok(error instanceof McpError, String(error));
            assert.equal(error.code, -32002);
            assert.ok(error.message.endsWith(refusal), error.message);
            return true;
        });
        await client.close();
    });
}
